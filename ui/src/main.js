// The page's entry: its style sheet first, then the start-up sequence.
import './styles.js';
import { boot } from './boot.js';

boot();
