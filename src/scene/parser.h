// Lumivex: the parser driver.
#pragma once

#include <string>

namespace lumivex {

class Console;
class Scanner;
class SceneActions;
struct SceneState;

/// Parses the whole input, running each statement's action as soon as its
/// last token is read. Returns 0; every error ends the run inside it.
int yyparse(Scanner& scanner, SceneActions& actions);

/// Opens the scene file, parses it into the scene and reports success.
/// With `threads` above 1, a large file is scanned ahead on helper threads;
/// the tokens, and so every statement, error and line, are the same.
void ParseSceneFile(SceneState& scene, Console& console, const std::string& name, unsigned threads = 1);

}  // namespace lumivex
