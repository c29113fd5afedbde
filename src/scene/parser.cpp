// Lumivex: the parser driver's entry and its error line.
#include "scene/parser.h"

#include "platform/console.h"
#include "platform/fatal_error.h"
#include "render/scene_state.h"
#include "scene/scanner.h"
#include "scene/scene_actions.h"

namespace lumivex {

void yyerror(const Scanner& scanner, std::string_view message) {
  FailWithLine(scanner.FileName + ": " + std::to_string(scanner.yylineno) + ": " +
               std::string(message) + " at or before '" + scanner.yytext + "'.");
}

void ParseSceneFile(SceneState& scene, Console& console, const std::string& name) {
  Scanner scanner;
  scanner.FileName = scene.InputName;
  InputFile input;
  if (!input.Open(name)) yyerror(scanner, "IO Error opening input file");
  scanner.BindFile(&input);
  SceneActions actions(scene, scanner);
  yyparse(scanner, actions);
  console.Line("Succesfully parsed input file " + name);
  console.Flush();
  input.Close();
}

}  // namespace lumivex
