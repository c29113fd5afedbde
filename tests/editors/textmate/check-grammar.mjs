// Tokenises the positions of tests/editors/expected-tokens.txt with the
// TextMate grammar of editors/vscode, through vscode-textmate and the
// Oniguruma regular expressions VS Code uses, and fails unless each lands
// in a token of the expected kind (the same kinds the Vim test checks).
//
//   node check-grammar.mjs ROOT_OF_THE_SOURCE_TREE
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const require = createRequire(import.meta.url);
const textmate = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const root = process.argv[2];
const scopes = {
  statement: 'keyword.control.statement.lumivex',
  field: 'keyword.other.field.lumivex',
  number: 'constant.numeric.lumivex',
  brace: 'punctuation.section.block.',
  comment: 'comment.line.number-sign.lumivex',
  error: 'invalid.illegal.lumivex',
};
// A token's innermost scope names its kind; a keyword inside a comment is
// the comment's.
const kindOf = (tokenScopes) => {
  for (const [kind, scope] of Object.entries(scopes)) {
    if (tokenScopes.some((name) => name.startsWith(scope))) return kind;
  }
  return 'none';
};

const wasm = readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer;
await oniguruma.loadWASM(wasm);
const registry = new textmate.Registry({
  onigLib: Promise.resolve({
    createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
    createOnigString: (text) => new oniguruma.OnigString(text),
  }),
  loadGrammar: async () => textmate.parseRawGrammar(
    readFileSync(path.join(root, 'editors/vscode/syntaxes/lumivex.tmLanguage.json'), 'utf8'),
    'lumivex.tmLanguage.json'),
});
const grammar = await registry.loadGrammar('source.lumivex');

// Each file's lines, tokenised in order as an editor does.
const tokenised = new Map();
const tokensOf = (file) => {
  if (!tokenised.has(file)) {
    const lines = readFileSync(file, 'utf8').split('\n');
    let state = textmate.INITIAL;
    tokenised.set(file, lines.map((line) => {
      const result = grammar.tokenizeLine(line, state);
      state = result.ruleStack;
      return result.tokens;
    }));
  }
  return tokenised.get(file);
};

const failures = [];
for (const row of readFileSync(path.join(root, 'tests/editors/expected-tokens.txt'), 'utf8').split('\n')) {
  if (row.startsWith('#') || row.trim() === '') continue;
  const [file, line, column, kind] = row.split(/\s+/);
  const where = file.startsWith('scenes/') ? path.join(root, file) : path.join(root, 'tests/editors', file);
  const offset = Number(column) - 1;
  const token = tokensOf(where)[Number(line) - 1].find((t) => t.startIndex <= offset && offset < t.endIndex);
  const found = token ? kindOf(token.scopes) : 'none';
  if (found !== kind) failures.push(`${row}: the grammar gives ${found} (${token ? token.scopes.join(' ') : 'no token'})`);
}
if (failures.length > 0) {
  console.log('TextMate grammar: failures:\n' + failures.join('\n'));
  process.exit(1);
}
console.log('TextMate grammar: every position tokenised as expected');
