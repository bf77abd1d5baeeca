// The page and the back end agree: every command the page calls exists in the registry, every
// argument it sends is one the command declares, with a compatible type, and every argument the
// command requires is sent. The page's calls are read from its TypeScript source with the
// TypeScript compiler (types included); the registry's table from `vorl-call --list-commands`.
// The page's typed call table (UI_DIR/src/calls.gen.ts) must be the one that listing generates.
//   node page_contract.mjs VORL_CALL UI_DIR
// Exit status 0 when they agree; otherwise every disagreement is printed and the status is 1.
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [vorlCall, uiDir] = process.argv.slice(2);
if (!vorlCall || !uiDir) {
  console.error('usage: node page_contract.mjs VORL_CALL UI_DIR');
  process.exit(2);
}
const ts = createRequire(path.join(path.resolve(uiDir), 'package.json'))('typescript');

const table = JSON.parse(execFileSync(vorlCall, ['--list-commands'], { encoding: 'utf8' }));
const registry = new Map(table.map((c) => [c.name, c]));
const problems = [];

const { callTable, GENERATED } = await import(pathToFileURL(path.resolve(uiDir, 'scripts/gen-calls.mjs')).href);
if ((fs.existsSync(GENERATED) ? fs.readFileSync(GENERATED, 'utf8') : '') !== callTable(table))
  problems.push('src/calls.gen.ts is not the table the registry lists: run npm run gen:calls -- VORL_CALL in ui/');

const configPath = path.join(uiDir, 'tsconfig.json');
const config = ts.getParsedCommandLineOfConfigFile(configPath, {}, { ...ts.sys, onUnRecoverableConfigFileDiagnostic: () => {} });
const program = ts.createProgram({ rootNames: config.fileNames, options: config.options });
const checker = program.getTypeChecker();
const srcDir = path.resolve(uiDir, 'src') + path.sep;

// What a TypeScript type can carry over the bridge: 'string', 'number', 'boolean', 'object',
// and 'absent' for undefined or null (JSON null or a missing member).
function kinds(type) {
  if (type.isUnion()) return new Set(type.types.flatMap((t) => [...kinds(t)]));
  const f = type.flags;
  if (f & (ts.TypeFlags.Undefined | ts.TypeFlags.Null | ts.TypeFlags.Void)) return new Set(['absent']);
  if (f & ts.TypeFlags.StringLike) return new Set(['string']);
  if (f & ts.TypeFlags.NumberLike) return new Set(['number']);
  if (f & ts.TypeFlags.BooleanLike) return new Set(['boolean']);
  if (f & (ts.TypeFlags.Any | ts.TypeFlags.Unknown)) return new Set(['unknown']);
  return new Set(['object']);
}

// What each registry type accepts, and whether the member may be absent.
const accepts = {
  String: { kinds: ['string'], optional: false },
  Number: { kinds: ['number'], optional: false },
  U64: { kinds: ['number'], optional: false },
  U32: { kinds: ['number'], optional: false },
  OptString: { kinds: ['string'], optional: true },
  OptU64: { kinds: ['number'], optional: true },
  Keys: { kinds: ['object'], optional: false },
  Swaps: { kinds: ['object'], optional: false },
};

const called = new Set();
let calls = 0;

function check(node, file) {
  const where = () => {
    const { line } = file.getLineAndCharacterOfPosition(node.getStart());
    return `${path.relative(uiDir, file.fileName)}:${line + 1}`;
  };
  const [nameArg, argsArg] = node.arguments;
  if (!nameArg || !ts.isStringLiteralLike(nameArg)) {
    problems.push(`${where()}: the command name is not a literal text, so it cannot be checked`);
    return;
  }
  calls += 1;
  const name = nameArg.text;
  called.add(name);
  const command = registry.get(name);
  if (!command) {
    problems.push(`${where()}: the page calls \`${name}\`, which the registry does not have`);
    return;
  }
  const sent = new Map();
  if (argsArg) {
    const type = checker.getTypeAtLocation(argsArg);
    for (const prop of checker.getPropertiesOfType(type)) {
      const propType = checker.getTypeOfSymbolAtLocation(prop, argsArg);
      const k = kinds(propType);
      if (prop.flags & ts.SymbolFlags.Optional) k.add('absent');
      sent.set(prop.getName(), k);
    }
  }
  const declared = new Map(command.args.map((a) => [a.name, a.type]));
  for (const [arg, k] of sent) {
    const type = declared.get(arg);
    if (!type) {
      problems.push(`${where()}: \`${name}\` does not declare the argument \`${arg}\` the page sends`);
      continue;
    }
    const rule = accepts[type];
    for (const kind of k) {
      if (kind === 'unknown') problems.push(`${where()}: \`${name}\`.\`${arg}\` has no checkable type on the page`);
      else if (kind === 'absent' ? !rule.optional : !rule.kinds.includes(kind))
        problems.push(`${where()}: \`${name}\`.\`${arg}\` may be ${kind} on the page, the registry wants ${type}`);
    }
  }
  for (const [arg, type] of declared) {
    if (!accepts[type].optional && !sent.has(arg))
      problems.push(`${where()}: \`${name}\` requires \`${arg}\` (${type}), which the page does not send`);
  }
}

for (const file of program.getSourceFiles()) {
  // bridge.ts defines both: its own forwarding of `call` to `invoke` is not a call of the page
  if (!path.resolve(file.fileName).startsWith(srcDir) || path.basename(file.fileName) === 'bridge.ts') continue;
  const visit = (node) => {
    // `call` is the typed form of `invoke`: both post one command to the bridge
    if (ts.isCallExpression(node) && ts.isIdentifier(node.expression) && ['invoke', 'call'].includes(node.expression.text)) {
      const decl = checker.getSymbolAtLocation(node.expression)?.declarations?.[0];
      const target = decl && ts.isImportSpecifier(decl) ? checker.getAliasedSymbol(checker.getSymbolAtLocation(node.expression)) : null;
      const home = target?.declarations?.[0]?.getSourceFile().fileName ?? decl?.getSourceFile().fileName;
      if (home && path.basename(home) === 'bridge.ts') check(node, file);
    }
    ts.forEachChild(node, visit);
  };
  visit(file);
}

if (calls === 0) problems.push('no call of call() or invoke() found in the page: the contract test reads nothing');
for (const p of problems) console.error(p);
console.log(`page contract: ${calls} calls of ${called.size} commands checked against ${registry.size} registry commands`);
process.exit(problems.length ? 1 : 0);
