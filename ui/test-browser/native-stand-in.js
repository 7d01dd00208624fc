// The native side as the page's bridge sees it, injected before the page's
// script runs: answers the bridge's request events from a fixed table and
// keeps every call on window.__nativeCalls.
export function nativeStandInScript({ storage, account }) {
  return `(() => {
  const storage = ${JSON.stringify(storage)};
  if (!sessionStorage.getItem('seeded')) {
    for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
    sessionStorage.setItem('seeded', '1');
  }
  const account = ${JSON.stringify(account)};
  const answers = {
    get_worker_token: () => 'worker-token',
    get_account: () => account,
    open_external: () => null,
    create_workspace: () => 'w-new',
    google_login: () => { throw 'not in this test'; },
  };
  window.__nativeCalls = [];
  document.addEventListener('nomari-bridge:request', (event) => {
    const { id, cmd, args } = JSON.parse(event.detail);
    window.__nativeCalls.push({ cmd, args });
    let reply;
    try {
      reply = { id, ok: true, json: JSON.stringify(answers[cmd](args)) };
    } catch (error) {
      reply = { id, ok: false, error: String(error) };
    }
    setTimeout(() => document.dispatchEvent(
      new CustomEvent('nomari-bridge:reply', { detail: JSON.stringify(reply) })), 0);
  });
})();`;
}
