// Runs in the bridge's own script world, in the program's top frame only.
// The page cannot reach the message handler; it asks through DOM events,
// and only plain JSON text crosses between the worlds.
(() => {
  const handler = window.webkit.messageHandlers.nomari;
  const reply = (answer) => {
    document.dispatchEvent(new CustomEvent('nomari-bridge:reply', { detail: JSON.stringify(answer) }));
  };
  document.addEventListener('nomari-bridge:request', (event) => {
    let request;
    try {
      request = JSON.parse(String(event.detail));
    } catch {
      return;
    }
    if (!request || typeof request !== 'object') return;
    const id = request.id;
    handler.postMessage(JSON.stringify({ cmd: request.cmd, args: request.args })).then(
      (json) => reply({ id, ok: true, json }),
      (error) => reply({ id, ok: false, error: error && error.message !== undefined ? error.message : String(error) }),
    );
  });
})();
