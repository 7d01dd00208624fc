import { beforeEach, describe, expect, it } from 'vitest';
import { readFlag, storeAccountSettings, storedFontScaleText, writeFlag } from '../../../src/platform/web-storage.js';
import { fontScaleOf } from '../../../src/state/page-state.js';

beforeEach(() => {
  localStorage.clear();
});

describe('flags', () => {
  it.each([
    [null, true, true],
    [null, false, false],
    ['1', false, true],
    ['0', true, false],
    ['true', true, false],
    ['', true, false],
  ])('stored %j with default %j reads %j', (stored, fallback, expected) => {
    if (stored !== null) localStorage.setItem('nm_set_autonomous', stored);
    expect(readFlag('autonomous', fallback)).toBe(expected);
  });

  it('writes "1" and "0" under the settings prefix', () => {
    writeFlag('autoApprove', true);
    expect(localStorage.getItem('nm_set_autoApprove')).toBe('1');
    writeFlag('autoApprove', false);
    expect(localStorage.getItem('nm_set_autoApprove')).toBe('0');
  });
});

describe('font scale', () => {
  it.each([
    [null, '1', 1], ['', '1', 1], ['0.9', '0.9', 0.9], ['1.15', '1.15', 1.15], ['big', 'big', 1], ['0', '0', 1],
  ])('stored %j reads as text %j, scale %j', (stored, text, scale) => {
    if (stored !== null) localStorage.setItem('nm_set_font', stored);
    expect(storedFontScaleText()).toBe(text);
    expect(fontScaleOf(storedFontScaleText())).toBe(scale);
  });
});

describe('storeAccountSettings', () => {
  it.each([
    ['missing settings', undefined, { autonomous: 'keep', autoApprove: 'keep' }],
    ['both booleans', { autonomous: false, autoApprove: true }, { autonomous: '0', autoApprove: '1' }],
    ['wrong types are skipped', { autonomous: 'yes', autoApprove: 1 }, { autonomous: 'keep', autoApprove: 'keep' }],
    ['one boolean', { autoApprove: false }, { autonomous: 'keep', autoApprove: '0' }],
  ])('%s', (_name, settings, expected) => {
    localStorage.setItem('nm_set_autonomous', 'keep');
    localStorage.setItem('nm_set_autoApprove', 'keep');
    storeAccountSettings(settings);
    expect(localStorage.getItem('nm_set_autonomous')).toBe(expected.autonomous);
    expect(localStorage.getItem('nm_set_autoApprove')).toBe(expected.autoApprove);
  });
});
