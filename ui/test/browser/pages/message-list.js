// The chat view wired as the program wires it, from the sources, with its
// store in reach of the test (`window.listPage`) and a conversation of any
// length to show: one in four messages a question, the rest Markdown
// replies of 1 to 2 KB, each starting with its number.
import { wirePage } from '../../../src/main.js';
import { sampleReply } from '../../../../bench/streaming/sample-reply.js';

function conversation(count) {
  const messages = [];
  for (let index = 0; index < count; index += 1) {
    if (index % 4 === 0) messages.push({ role: 'user', text: `Question ${index}: which rows are missing?` });
    else messages.push({ role: 'bot', text: `Reply ${index}.\n\n${sampleReply(1024 + ((index * 7919) % 1024), 1000 + index)}` });
  }
  return messages;
}

const page = wirePage(document.getElementById('app'));
page.store.update({ screen: { name: 'chat' }, language: 'en', messages: [] });
window.listPage = { store: page.store, openFind: page.openFind, conversation };
