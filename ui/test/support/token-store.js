// A stand-in for the operating system's credential store behind the three
// session-token commands. `available: false` plays a missing or locked
// keyring: every command rejects with a plain string, as the native side does.
export function standInTokenStore({ token = null, available = true } = {}) {
  const store = {
    token,
    available,
    handlers: {
      session_token_get: () => {
        refuseWhenUnavailable();
        return store.token;
      },
      session_token_set: ({ token: value }) => {
        refuseWhenUnavailable();
        store.token = value;
        return null;
      },
      session_token_delete: () => {
        refuseWhenUnavailable();
        store.token = null;
        return null;
      },
    },
  };
  function refuseWhenUnavailable() {
    if (!store.available) throw '자격 증명 저장소를 사용할 수 없습니다.';
  }
  return store;
}
