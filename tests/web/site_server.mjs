// The page server the tests and benchmarks share: tools/site_server.mjs.
export * from '../../tools/site_server.mjs';
