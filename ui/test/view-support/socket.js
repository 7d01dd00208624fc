// A stand-in for the browser's WebSocket as the views see it: records what
// is sent, what its handlers were when it was closed, and lets a test open
// or feed the connection by hand.
export class ViewSocket {
  static instances = [];

  constructor(url) {
    this.url = url;
    this.readyState = 0;
    this.sent = [];
    this.closeCalls = 0;
    this.handlersAtClose = null;
    this.onopen = null;
    this.onmessage = null;
    this.onerror = null;
    this.onclose = null;
    ViewSocket.instances.push(this);
  }

  send(data) {
    if (this.readyState !== 1) throw new Error('not open');
    this.sent.push(JSON.parse(data));
  }

  // Reports the close at once, which is stricter than a browser: a handler
  // still attached here would run before the caller's next statement.
  close() {
    this.closeCalls += 1;
    this.handlersAtClose = { onclose: this.onclose, onerror: this.onerror };
    this.readyState = 3;
    this.onclose?.({});
  }

  open() {
    this.readyState = 1;
    this.onopen?.({});
  }

  receive(message) {
    this.onmessage?.({ data: JSON.stringify(message) });
  }

  sentOfType(type) {
    return this.sent.filter((message) => message.type === type);
  }
}

/** An already open socket, to put straight into the session. */
export function openSocket() {
  const socket = new ViewSocket('ws://test');
  socket.readyState = 1;
  return socket;
}
