// Memory of a program and every process it started (WebKit's web and
// network processes, the sandbox helpers around them), read from /proc.
import { readdirSync, readFileSync } from 'node:fs';

// Parent and start time of one process; the start time tells a PID that was
// reused from the process we saw.
function processStat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    // The command name may hold spaces and parentheses: fields start after the last ')'.
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return { pid, parent: Number(fields[1]), startTime: fields[19] };
  } catch {
    return null;
  }
}

// The process and all its descendants, as { pid, startTime } records.
export function processTree(rootPid) {
  const all = readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number)
    .map(processStat).filter(Boolean);
  const children = new Map();
  for (const entry of all) {
    if (!children.has(entry.parent)) children.set(entry.parent, []);
    children.get(entry.parent).push(entry);
  }
  const root = all.find((entry) => entry.pid === rootPid);
  if (!root) return [];
  const tree = [];
  const pending = [root];
  while (pending.length > 0) {
    const entry = pending.pop();
    tree.push(entry);
    pending.push(...(children.get(entry.pid) ?? []));
  }
  return tree;
}

// Proportional set size in kB: shared pages are split between the processes
// that map them, so the sum over a tree does not count a library twice.
function pssKilobytes(pid) {
  try {
    const match = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

function commandName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

// The sum, and each process's share of it by command name.
export function treePssKilobytes(rootPid) {
  const parts = processTree(rootPid).map((entry) => ({ name: commandName(entry.pid), kilobytes: pssKilobytes(entry.pid) }));
  return { kilobytes: parts.reduce((sum, part) => sum + part.kilobytes, 0), processes: parts.length, parts };
}

// Ends what is left of a tree after its root has gone, only where the PID
// still belongs to the process that was seen.
export function killLeftovers(tree) {
  for (const entry of tree) {
    const now = processStat(entry.pid);
    if (!now || now.startTime !== entry.startTime) continue;
    try {
      process.kill(entry.pid, 'SIGKILL');
    } catch {
      // Already gone.
    }
  }
}
