// The page's entry: its style sheet first, then the page.
import './styles.js';
import { startPage } from './main.js';

startPage();
