declare module 'virtual:recipe-list' {
  const list: import('./recipes').Recipe[];
  export default list;
}

declare module 'virtual:recipe-glyphs' {
  const paths: Record<string, string>;
  export default paths;
}
