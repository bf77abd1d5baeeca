// The page's two font families travel inside the executable: fetching them from a font
// service would tell it the user's address at every start, outside Tor. Every subset of each
// weight the style sheet uses, as the service would have served them.
import '@fontsource/inter/400.css';
import '@fontsource/inter/500.css';
import '@fontsource/inter/600.css';
import '@fontsource/inter/700.css';
import '@fontsource/inter/800.css';
import '@fontsource/jetbrains-mono/400.css';
import '@fontsource/jetbrains-mono/500.css';
import '@fontsource/jetbrains-mono/700.css';
