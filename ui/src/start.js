// The page's entry: its style sheet first, then the page.
import './views/styles.js';
import { startPage } from './main.js';

startPage();
