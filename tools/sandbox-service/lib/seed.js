// The world the sandbox starts with. Two Google accounts so the consent page
// has a choice; workspaces whose account entries are written in the different
// member-name variants the real service has used over time; a few
// conversations so the sidebar and history have something to show.
//
// A membership's `shape` says how its entry is written in GET /api/me (see
// workspace-shapes.js); `onlyIn` hides it unless that scenario is active.

export const SEED_ACCOUNTS = [
  { id: 'u-minji', sub: '104200000000000000001', name: '김민지', email: 'minji@hollyfern.example' },
  { id: 'u-alex', sub: '104200000000000000002', name: 'Alex Park', email: 'alex@hollyfern.example' },
];

export const SEED_WORKSPACES = [
  {
    id: 'ws-hollyfern', name: 'Hollyfern Lab', department: '연구개발', plan: 'pro',
    planStatus: 'active', agentStatus: 'online',
    settings: { autonomous: true, autoApprove: false },
    desktop: { online: true, launcherVersion: '1.4.2' },
  },
  {
    id: 'ws-design', name: 'Design Studio', department: null, plan: 'team',
    planStatus: 'trialing', agentStatus: 'offline',
    settings: { autonomous: false, autoApprove: true },
    desktop: { online: false, launcherVersion: null },
  },
  {
    id: 'ws-marketing', name: 'Marketing <Team>', department: 'Growth', plan: 'free',
    planStatus: 'none', agentStatus: 'online',
    settings: { autonomous: true, autoApprove: true },
    desktop: { online: true, launcherVersion: '1.3.9' },
  },
  {
    id: 'ws-ops', name: '운영팀', department: null, plan: 'pro',
    planStatus: 'past_due', agentStatus: 'none',
    settings: { autonomous: true, autoApprove: false },
    desktop: { online: true, launcherVersion: '1.4.0' },
  },
  {
    id: 'ws-legacy-8', name: 'Legacy Eight', department: null, plan: 'free',
    planStatus: 'canceled', agentStatus: 'offline',
    settings: { autonomous: false, autoApprove: false },
    desktop: { online: false, launcherVersion: null },
  },
];

export const SEED_MEMBERSHIPS = [
  { userId: 'u-minji', orgId: 'ws-hollyfern', role: 'owner', shape: 'camel' },
  { userId: 'u-minji', orgId: 'ws-design', role: 'ADMIN', shape: 'snake' },
  { userId: 'u-minji', orgId: 'ws-marketing', role: 'Owner', shape: 'org_role_camel', onlyIn: 'other_workspaces' },
  { userId: 'u-minji', orgId: 'ws-ops', role: 'owner', shape: 'bare', onlyIn: 'other_workspaces' },
  { userId: 'u-minji', orgId: 'ws-legacy-8', role: 'member', shape: 'numeric_id', onlyIn: 'other_workspaces' },
  { userId: 'u-alex', orgId: 'ws-hollyfern', role: 'member', shape: 'legacy' },
  { userId: 'u-alex', orgId: 'ws-design', role: 'superuser', shape: 'org_role_snake', onlyIn: 'other_workspaces' },
];

// Entries the account reply carries in the other_workspaces scenario that a
// client must drop: not objects, or without a usable string id.
export const UNUSABLE_WORKSPACE_ENTRIES = [
  'ws-not-an-object',
  null,
  { id: 7, name: 'Numeric id only' },
  { id: '', org_id: 'ws-ghost', name: 'Empty id' },
];

const REPORT_REPLY = `## 주간 보고서 요약

- 신규 가입 **128명**
- 이탈률 \`2.1%\`

> 다음 주에는 온보딩 개선을 우선합니다.`;

const CHECKLIST_REPLY = `### Deploy checklist

1. Run \`npm test\`
2. Tag the release
3. Publish the manifest

| Step | Owner |
|---|---|
| Build | CI |
| Sign | Release desk |`;

export const SEED_CONVERSATIONS = [
  {
    id: 'cv-weekly-report', userId: 'u-minji', orgId: 'ws-hollyfern', title: '주간 보고서 요약',
    messages: [
      { role: 'user', text: '이번 주 보고서를 요약해 줘' },
      { role: 'assistant', text: REPORT_REPLY },
    ],
  },
  {
    id: 'cv-deploy', userId: 'u-minji', orgId: 'ws-hollyfern', title: 'Deploy checklist',
    messages: [
      { role: 'user', text: 'What do I check before a deploy?' },
      { role: 'assistant', text: CHECKLIST_REPLY },
    ],
  },
  {
    // A blank title: the client lists it under its own "new chat" text.
    id: 'cv-untitled', userId: 'u-minji', orgId: 'ws-hollyfern', title: '  ',
    messages: [{ role: 'user', text: 'hello' }, { role: 'assistant', text: 'Hello! **How can I help?**' }],
  },
  {
    id: 'cv-palette', userId: 'u-minji', orgId: 'ws-design', title: 'Colour palette',
    messages: [
      { role: 'user', text: 'Suggest a palette' },
      { role: 'assistant', text: 'Try `#1A73E8` with **warm greys**.' },
    ],
  },
];
