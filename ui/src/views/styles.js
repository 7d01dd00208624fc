// The page's one style sheet, in cascade order: base rules first, then one
// section per view.
import '../../styles/base.css';
import '../../styles/signin.css';
import '../../styles/chat.css';
import '../../styles/message-text.css';
import '../../styles/copy-find.css';
import '../../styles/account-panel.css';
import '../../styles/create-workspace.css';
import '../../styles/settings-page.css';
import '../../styles/shortcuts-overlay.css';
