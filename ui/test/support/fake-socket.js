// A stand-in for the browser's WebSocket: records what the page sends and
// lets a test play the worker's side (accept, frames, failure, close).
export class FakeSocket {
  static CONNECTING = 0;
  static OPEN = 1;
  static CLOSING = 2;
  static CLOSED = 3;
  static instances = [];

  constructor(url) {
    this.url = url;
    this.readyState = FakeSocket.CONNECTING;
    this.sent = [];
    // What the browser still holds to send; a test raises it to play a
    // connection whose data no longer goes out.
    this.bufferedAmount = 0;
    this.closeCalls = 0;
    this.handlersAtClose = null;
    this.onopen = null;
    this.onmessage = null;
    this.onerror = null;
    this.onclose = null;
    FakeSocket.instances.push(this);
  }

  static latest() {
    return FakeSocket.instances.at(-1);
  }

  send(data) {
    if (this.readyState !== FakeSocket.OPEN) throw new Error('send on a socket that is not open');
    this.sent.push(JSON.parse(data));
  }

  sentOfType(type) {
    return this.sent.filter((message) => message.type === type);
  }

  // Reports the close at once, which is stricter than a browser: a handler
  // still attached here runs before the caller's next statement.
  close() {
    this.closeCalls += 1;
    if (this.readyState === FakeSocket.CLOSED) return;
    this.handlersAtClose = { onclose: this.onclose, onerror: this.onerror };
    this.readyState = FakeSocket.CLOSED;
    this.onclose?.({ code: 1006 });
  }

  // The worker's side.
  acceptConnection() {
    this.readyState = FakeSocket.OPEN;
    this.onopen?.({});
  }

  deliver(message) {
    this.onmessage?.({ data: typeof message === 'string' ? message : JSON.stringify(message) });
  }

  fail() {
    this.onerror?.({});
  }
}
