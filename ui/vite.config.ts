import { defineConfig } from 'vitest/config';

// The price host is fixed when the page is built, like the other network
// endpoints of the wallet; a bare host means HTTPS.
const priceHost = (process.env.VORL_PRICE_HOST || 'api.binance.com').replace(/\/+$/, '');
const priceBase = /^https?:\/\//.test(priceHost) ? priceHost : `https://${priceHost}`;
const priceUrl = `${priceBase}/api/v3/ticker/price?symbol=BTCUSDT`;

export default defineConfig({
  base: '/',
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
    include: ['test/**/*.test.ts'],
    environment: 'node',
  },
});
