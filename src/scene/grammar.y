/* Lumivex: the scene grammar and its actions.
 *
 * The tables are generated with GNU Bison (make parser); the generated
 * grammar.cpp is committed so that a machine without Bison builds too.
 * States whose only move is one reduction reduce without reading a token,
 * so every statement takes effect as soon as its last token is read.
 */
%code top {
// Generated from grammar.y by GNU Bison; edit grammar.y, then run make parser.
}

%code requires {
#include <memory>

#include "geometry/vector.h"
namespace lumivex { class Scanner; class SceneActions; }

namespace lumivex {
/* The parser's stacks once they outgrow the few entries kept in yyparse's
   own frame: on the heap, so that a run needs little of the machine stack.
   They are released with the parse, also when an error ends it. The states
   are of the generated parser's own type, which is declared only below. */
struct ParserStacks {
  std::shared_ptr<void> states;
  std::unique_ptr<Vector[]> values;
};
}  // namespace lumivex
}

%code {
#include <algorithm>
#include <string_view>

#include "scene/parser.h"
#include "scene/scanner.h"
#include "scene/scene_actions.h"

namespace {
int yylex(lumivex::Vector* value, lumivex::Scanner& scanner) {
  const int token = scanner.yylex();
  *value = scanner.yylval;
  return token;
}
void yyerror(lumivex::Scanner& scanner, lumivex::SceneActions&, lumivex::ParserStacks&,
             const char* message) {
  // The generated driver calls a push onto its full stack "memory exhausted".
  const std::string_view text = message;
  lumivex::yyerror(scanner, text == "memory exhausted" ? "yyparse stack overflow" : text);
}

/* The stacks hold 1024 entries: a push onto a full stack is an overflow. */
constexpr long MaxDepth = 1025;

/* Called when a push fills the stacks: the first time they move to the heap
   with room for MaxDepth entries; false the second time, when they are full. */
template <class State, class Size>
bool GrowStacks(lumivex::ParserStacks& stacks, State** states, lumivex::Vector** values,
                Size used, Size* size) {
  if (*size >= MaxDepth) return false;
  auto* newStates = new State[MaxDepth];
  stacks.states = std::shared_ptr<void>(newStates, std::default_delete<State[]>());
  stacks.values = std::make_unique<lumivex::Vector[]>(MaxDepth);
  std::copy(*states, *states + used, newStates);
  std::copy(*values, *values + used, stacks.values.get());
  *states = newStates;
  *values = stacks.values.get();
  *size = MaxDepth;
  return true;
}
}  // namespace

#define YYINITDEPTH 32
#define YYMAXDEPTH MaxDepth
#define yyoverflow(message, states, stateBytes, values, valueBytes, size)                 \
  do {                                                                                   \
    if (!GrowStacks(stacks, states, values, (stateBytes) / YYSIZEOF(**(states)), size)) \
      YYNOMEM;                                                                           \
  } while (0)
}

%define api.pure full
%define api.value.type {lumivex::Vector}
%define lr.default-reduction consistent
%define parse.error simple
%lex-param {lumivex::Scanner& scanner}
%parse-param {lumivex::Scanner& scanner} {lumivex::SceneActions& actions}
%parse-param {lumivex::ParserStacks& stacks}

%token VIEWPOINT 257 FROM 258 AT 259 UP 260 ANGLE 261 ASPECT 262 RESOLUTION 263
%token LIGHT 264 BACKGROUND 265 SURFACE 266 SPHERE 267 PLANE 268 QUADRIC 269
%token NUMBER 270 IDENT 271 LBRACE 272 RBRACE 273
%token SPHERE_RECORD 274 PLANE_RECORD 275 QUADRIC_RECORD 276 LIGHT_RECORD 277 SURFACE_RECORD 278

%start scene

%%

scene           : view_block statements ;                       /* 1 */
statements      : statements statement                          /* 2 */
                | %empty ;                                      /* 3 */
statement       : light_stmt | surface_stmt | shape_stmt ;      /* 4-6 */
shape_stmt      : sphere_stmt | plane_stmt | quadric_stmt ;     /* 7-9 */
view_block      : VIEWPOINT LBRACE view_items RBRACE ;          /* 10 */
view_items      : view_item                                     /* 11 */
                | view_item view_items ;                        /* 12 */
view_item       : from_stmt | up_stmt | at_stmt | angle_stmt    /* 13-16 */
                | aspect_stmt | resolution_stmt | background_stmt ; /* 17-19 */
from_stmt       : FROM vec                { actions.From($2); } ;          /* 20 */
at_stmt         : AT vec                  { actions.At($2); } ;            /* 21 */
up_stmt         : UP vec                  { actions.Up($2); } ;            /* 22 */
angle_stmt      : ANGLE num               { actions.Angle($2.x); } ;       /* 23 */
aspect_stmt     : ASPECT num              { actions.Aspect($2.x); } ;      /* 24 */
resolution_stmt : RESOLUTION num num      { actions.Resolution($2.x, $3.x); } ; /* 25 */
background_stmt : BACKGROUND colour       { actions.Background($2); } ;    /* 26 */
light_stmt      : LIGHT LBRACE vec vec RBRACE
                                          { actions.AddLight($3, $4); } ;  /* 27 */
surface_stmt    : SURFACE LBRACE colour colour colour num RBRACE
                                          { actions.AddSurface($3, $4, $5, $6.x); } ; /* 28 */
sphere_stmt     : SPHERE LBRACE vec num RBRACE
                                          { actions.AddSphere($3, $4.x); } ; /* 29 */
plane_stmt      : PLANE LBRACE vec num RBRACE
                                          { actions.AddPlane($3, $4.x); } ; /* 30 */
quadric_stmt    : QUADRIC LBRACE num num num num num num num num num num RBRACE
                  { const double q[10] = {$3.x, $4.x, $5.x, $6.x, $7.x, $8.x, $9.x, $10.x, $11.x, $12.x};
                    actions.AddQuadric(q); } ;                             /* 31 */
colour          : num num num             { $$ = lumivex::Vector{$1.x, $2.x, $3.x}; } ; /* 32 */
vec             : num num num             { $$ = lumivex::Vector{$1.x, $2.x, $3.x}; } ; /* 33 */
num             : NUMBER                  { $$.x = $1.x; }           ;       /* 34 */

/* A record stands for a whole statement's tokens: it is taken exactly where
   a statement may begin, as its keyword would be, and its action runs with
   the line and text of the statement's closing brace, as the action of the
   statement's own tokens does. It is one step of the statements' loop. */
statements      : statements SPHERE_RECORD
                  { const double* v = scanner.RecordEnd();
                    actions.AddSphere(lumivex::Vector{v[0], v[1], v[2]}, v[3]); }  /* 35 */
                | statements PLANE_RECORD
                  { const double* v = scanner.RecordEnd();
                    actions.AddPlane(lumivex::Vector{v[0], v[1], v[2]}, v[3]); }   /* 36 */
                | statements QUADRIC_RECORD
                  { const double* v = scanner.RecordEnd();
                    const double q[10] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
                    actions.AddQuadric(q); }                               /* 37 */
                | statements LIGHT_RECORD
                  { const double* v = scanner.RecordEnd();
                    actions.AddLight(lumivex::Vector{v[0], v[1], v[2]}, lumivex::Vector{v[3], v[4], v[5]}); } /* 38 */
                | statements SURFACE_RECORD
                  { const double* v = scanner.RecordEnd();
                    actions.AddSurface(lumivex::Vector{v[0], v[1], v[2]}, lumivex::Vector{v[3], v[4], v[5]},
                                       lumivex::Vector{v[6], v[7], v[8]}, v[9]); } ;     /* 39 */

%%

#include "scene/tokens.h"

// The scanner returns the codes of tokens.h; the tables above were made from
// the %token lines. The two lists must give every reserved word one code.
#define LUMIVEX_SAME_CODE(name) \
  static_assert(static_cast<int>(name) == lumivex::name, "the %token code of " #name " is not the one in tokens.h");
LUMIVEX_SAME_CODE(VIEWPOINT)
LUMIVEX_SAME_CODE(FROM)
LUMIVEX_SAME_CODE(AT)
LUMIVEX_SAME_CODE(UP)
LUMIVEX_SAME_CODE(ANGLE)
LUMIVEX_SAME_CODE(ASPECT)
LUMIVEX_SAME_CODE(RESOLUTION)
LUMIVEX_SAME_CODE(LIGHT)
LUMIVEX_SAME_CODE(BACKGROUND)
LUMIVEX_SAME_CODE(SURFACE)
LUMIVEX_SAME_CODE(SPHERE)
LUMIVEX_SAME_CODE(PLANE)
LUMIVEX_SAME_CODE(QUADRIC)
LUMIVEX_SAME_CODE(NUMBER)
LUMIVEX_SAME_CODE(IDENT)
LUMIVEX_SAME_CODE(LBRACE)
LUMIVEX_SAME_CODE(RBRACE)
LUMIVEX_SAME_CODE(SPHERE_RECORD)
LUMIVEX_SAME_CODE(PLANE_RECORD)
LUMIVEX_SAME_CODE(QUADRIC_RECORD)
LUMIVEX_SAME_CODE(LIGHT_RECORD)
LUMIVEX_SAME_CODE(SURFACE_RECORD)
#undef LUMIVEX_SAME_CODE
static_assert(static_cast<int>(YYUNDEF) == lumivex::LAST_TOKEN + 1, "tokens.h has a reserved word the grammar lacks");

namespace lumivex {

int yyparse(Scanner& scanner, SceneActions& actions) {
  ParserStacks stacks;
  return ::yyparse(scanner, actions, stacks);
}

}  // namespace lumivex
