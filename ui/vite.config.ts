import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';

// The price host is fixed when the page is built, like the other network
// endpoints of the wallet; a bare host means HTTPS.
const priceHost = (process.env.VORL_PRICE_HOST || 'api.binance.com').replace(/\/+$/, '');
const priceBase = /^https?:\/\//.test(priceHost) ? priceHost : `https://${priceHost}`;
const priceUrl = `${priceBase}/api/v3/ticker/price?symbol=BTCUSDT`;

// The page's own content security policy: code, styles, fonts and images only from the
// app's origin, and the one outside connection it makes, the price request. Anything a
// compromised dependency or injected markup tried to load or send elsewhere is refused.
export const contentSecurityPolicy = [
  "default-src 'none'",
  "script-src 'self'",
  "style-src 'self'",
  "font-src 'self'",
  "img-src 'self'",
  `connect-src ${new URL(priceBase).origin}`,
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

const cspPlugin: Plugin = {
  name: 'vorl-content-security-policy',
  transformIndexHtml: {
    order: 'post',
    handler: () => [
      { tag: 'meta', attrs: { 'http-equiv': 'Content-Security-Policy', content: contentSecurityPolicy }, injectTo: 'head-prepend' },
    ],
  },
};

export default defineConfig({
  base: '/',
  plugins: [cspPlugin],
  define: {
    __PRICE_URL__: JSON.stringify(priceUrl),
  },
  esbuild: {
    jsx: 'automatic',
    jsxImportSource: 'preact',
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: false,
    target: 'es2021',
    rollupOptions: {
      output: {
        // Stable names: the shell embeds the folder as it is.
        entryFileNames: 'assets/index.js',
        chunkFileNames: 'assets/[name].js',
        assetFileNames: (info) => (info.names?.some((n) => n.endsWith('.css')) ? 'assets/index.css' : 'assets/[name][extname]'),
        inlineDynamicImports: true,
      },
    },
  },
  test: {
    include: ['test/**/*.test.ts', 'test/**/*.test.mjs'],
    environment: 'node',
  },
});
