// The look shared by the sandbox's own pages (consent, billing, handoff,
// errors): plain, self-contained HTML with no script.

export function escapeHtml(text) {
  return String(text)
    .replaceAll('&', '&amp;')
    .replaceAll('<', '&lt;')
    .replaceAll('>', '&gt;')
    .replaceAll('"', '&quot;')
    .replaceAll("'", '&#39;');
}

const STYLE = `
body { font-family: system-ui, sans-serif; background: #f6f6f4; color: #1d1d1b; margin: 0; }
main { max-width: 440px; margin: 48px auto; background: #fff; border-radius: 12px;
       padding: 28px 32px; box-shadow: 0 2px 12px rgba(0,0,0,.08); }
h1 { font-size: 20px; margin: 0 0 8px; }
p, li, label { font-size: 14px; line-height: 1.5; }
.note { color: #6b6b66; font-size: 12px; }
.account { display: block; padding: 10px 12px; border: 1px solid #ddd; border-radius: 8px; margin: 8px 0; }
.buttons { display: flex; gap: 8px; justify-content: flex-end; margin-top: 20px; }
button { font-size: 14px; padding: 8px 18px; border-radius: 6px; border: 1px solid #bbb; background: #fff; }
button[value=allow] { background: #1a73e8; border-color: #1a73e8; color: #fff; }
.error { color: #b3261e; }
dt { font-weight: 600; } dd { margin: 0 0 8px; }
`;

export function page(title, bodyHtml, lang = 'en') {
  return `<!DOCTYPE html>
<html lang="${escapeHtml(lang)}">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>${escapeHtml(title)}</title>
<style>${STYLE}</style>
</head>
<body>
<main>
${bodyHtml}
</main>
</body>
</html>
`;
}

export function errorPage(title, detail) {
  return page(title, `<h1 class="error">${escapeHtml(title)}</h1>\n<p>${escapeHtml(detail)}</p>`);
}
