// Lumivex: the scene language for the editor: its reserved words (long and
// short forms), numbers, braces and comments, as the program's scanner has them.
import { StreamLanguage } from '@codemirror/language';

export const Keywords = [
  'v', 'viewpoint', 'from', 'at', 'up', 'angle', 'aspect', 'resolution', 'l', 'light',
  'b', 'background', 'f', 'surface', 's', 'sphere', 'p', 'plane', 'q', 'quadric',
];
const keywordSet = new Set(Keywords);

// The statements that open a block, and the words inside one.
const statements = new Set(['v', 'viewpoint', 'l', 'light', 'f', 'surface', 's', 'sphere', 'p', 'plane',
  'q', 'quadric']);

export const sceneLanguage = StreamLanguage.define({
  name: 'lumivex-scene',
  token(stream) {
    if (stream.eatSpace()) return null;
    if (stream.match('#')) {
      stream.skipToEnd();
      return 'comment';
    }
    if (stream.match(/^-?\d+(\.\d+)?([eE][-+]?\d+)?/)) return 'number';
    if (stream.match(/^[A-Za-z_][A-Za-z0-9_]*/)) {
      const word = stream.current();
      if (statements.has(word)) return 'keyword';
      if (keywordSet.has(word)) return 'propertyName';
      return 'invalid';
    }
    if (stream.eat('{') || stream.eat('}')) return 'brace';
    stream.next();
    return 'invalid';
  },
  languageData: { commentTokens: { line: '#' } },
});
