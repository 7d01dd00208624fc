// A loopback worker that speaks the page's protocol: it lists conversations,
// answers histories, reports the desktop agent online and streams a
// Markdown reply in small pieces for every chat message.
import { WebSocketServer } from 'ws';

export const STREAMED_REPLY = [
  '## Weekly summary',
  '',
  'Here is what the agents did this week. **Three tasks** finished and one is waiting for `review`.',
  '',
  '- Collected the open invoices',
  '- Drafted the **customer newsletter**',
  '- Checked the build on `main`',
  '',
  '| Task | Owner | State |',
  '|---|---|---|',
  '| Invoices | Finance agent | Done |',
  '| Newsletter | Marketing agent | Waiting |',
  '',
  '```js',
  "const report = await agents.summary({ week: 51 });",
  '```',
  '',
  'To send it yourself:',
  '',
  '```sh',
  'npm run newsletter -- --send',
  '```',
  '',
  '> Reply "send" and the newsletter goes out today.',
].join('\n');

export const CONVERSATIONS = [
  { id: 'c-1', title: 'Weekly summary' },
  { id: 'c-2', title: 'Quarterly budget review for the design and marketing departments' },
  { id: 'c-3', title: 'Hiring plan' },
  { id: 'c-4', title: '' },
];

function pieces(text, size) {
  const out = [];
  for (let index = 0; index < text.length; index += size) out.push(text.slice(index, index + size));
  return out;
}

export function startWorker() {
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  const received = [];
  server.on('connection', (socket) => {
    const send = (message) => socket.send(JSON.stringify(message));
    socket.on('message', (data) => {
      const message = JSON.parse(String(data));
      received.push(message);
      if (message.type === 'register') {
        send({ type: 'desktop_status', online: true, launcherVersion: '1.4.2' });
      } else if (message.type === 'convo_list') {
        send({ type: 'convo_list', conversations: CONVERSATIONS });
      } else if (message.type === 'chat') {
        send({ type: 'agent_step', text: 'Reading the task board…' });
        const streamId = `s-${received.length}`;
        for (const delta of pieces(STREAMED_REPLY, 17)) {
          send({ type: 'chat_chunk', conversationId: message.conversationId, streamId, delta });
        }
        send({ type: 'chat_chunk', conversationId: message.conversationId, streamId, done: true });
      }
    });
  });
  return new Promise((resolve) => {
    server.on('listening', () => {
      resolve({
        origin: `ws://127.0.0.1:${server.address().port}`,
        received,
        // Sends a frame of the test's own to every page connected.
        push: (message) => {
          for (const client of server.clients) client.send(JSON.stringify(message));
        },
        close: () => new Promise((done) => {
          for (const client of server.clients) client.terminate();
          server.close(() => done());
        }),
      });
    });
  });
}
