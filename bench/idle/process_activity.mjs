// CPU time and wake-ups of a program and every process it started, read
// from /proc. A wake-up is a context switch of any thread: voluntary ones are
// the thread going to sleep and being woken (a timer, a poll), involuntary
// ones the scheduler taking the core away. Only threads alive at both
// readings are counted, so a count is a floor.
import { readdirSync, readFileSync } from 'node:fs';
import { processTree } from '../startup/process_memory.mjs';

// The kernel's clock ticks are 1/100 s on Linux.
const TICKS_PER_SECOND = 100;

function read(path) {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return null;
  }
}

// User and system time of the process, all its threads included, in ticks.
function cpuTicks(pid) {
  const text = read(`/proc/${pid}/stat`);
  if (text === null) return 0;
  const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

// Context switches of each thread, by thread id (with its name, so that a
// busy thread can be told apart).
function contextSwitches(pid) {
  const byThread = new Map();
  let tasks;
  try {
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return byThread;
  }
  for (const task of tasks) {
    const status = read(`/proc/${pid}/task/${task}/status`) ?? '';
    let total = 0;
    for (const match of status.matchAll(/^(?:non)?voluntary_ctxt_switches:\s+(\d+)$/gm)) total += Number(match[1]);
    byThread.set(task, { name: (status.match(/^Name:\s+(.*)$/m)?.[1] ?? '?').trim(), count: total });
  }
  return byThread;
}

// Switches of the threads alive at both readings.
function switchesByThread(then, now) {
  const threads = [];
  for (const [thread, { name, count }] of now) {
    if (then.has(thread)) threads.push({ name, switches: count - then.get(thread).count });
  }
  return threads;
}

function commandName(pid) {
  return (read(`/proc/${pid}/comm`) ?? '?').trim();
}

/** A reading of each process in the tree: { pid, startTime, name, ticks, switches }. */
export function readActivity(rootPid) {
  return processTree(rootPid).map(({ pid, startTime }) => ({
    pid, startTime, name: commandName(pid), ticks: cpuTicks(pid), switches: contextSwitches(pid),
  }));
}

/**
 * What the tree did between two readings, per minute of `elapsedMs`: CPU
 * seconds and wake-ups in all, and by process name (with each thread's
 * wake-ups, busiest first). A process is only
 * counted when it is in both readings as the same process.
 */
export function activityPerMinute(before, after, elapsedMs) {
  const scale = 60000 / elapsedMs;
  const parts = [];
  for (const now of after) {
    const then = before.find((entry) => entry.pid === now.pid && entry.startTime === now.startTime);
    if (!then) continue;
    const threads = switchesByThread(then.switches, now.switches)
      .map((thread) => ({ name: thread.name, wakeups: thread.switches * scale }))
      .sort((a, b) => b.wakeups - a.wakeups);
    parts.push({
      name: now.name,
      cpuSeconds: ((now.ticks - then.ticks) / TICKS_PER_SECOND) * scale,
      wakeups: threads.reduce((sum, thread) => sum + thread.wakeups, 0),
      threads,
    });
  }
  return {
    cpuSeconds: parts.reduce((sum, part) => sum + part.cpuSeconds, 0),
    wakeups: parts.reduce((sum, part) => sum + part.wakeups, 0),
    parts,
  };
}
