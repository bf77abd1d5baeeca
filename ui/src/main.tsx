import { render } from 'preact';
import './fonts';
import './style.css';
import { App } from './views/App';
import { startup } from './flows/session';

render(<App />, document.getElementById('app')!);
startup();
