/* A Bison parser, made by GNU Bison 3.8.2.  */

/* Bison implementation for Yacc-like parsers in C

   Copyright (C) 1984, 1989-1990, 2000-2015, 2018-2021 Free Software Foundation,
   Inc.

   This program is free software: you can redistribute it and/or modify
   it under the terms of the GNU General Public License as published by
   the Free Software Foundation, either version 3 of the License, or
   (at your option) any later version.

   This program is distributed in the hope that it will be useful,
   but WITHOUT ANY WARRANTY; without even the implied warranty of
   MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the
   GNU General Public License for more details.

   You should have received a copy of the GNU General Public License
   along with this program.  If not, see <https://www.gnu.org/licenses/>.  */

/* As a special exception, you may create a larger work that contains
   part or all of the Bison parser skeleton and distribute that work
   under terms of your choice, so long as that work isn't itself a
   parser generator using the skeleton or a modified version thereof
   as a parser skeleton.  Alternatively, if you modify or redistribute
   the parser skeleton itself, you may (at your option) remove this
   special exception, which will cause the skeleton and the resulting
   Bison output files to be licensed under the GNU General Public
   License without this special exception.

   This special exception was added by the Free Software Foundation in
   version 2.2 of Bison.  */

/* C LALR(1) parser skeleton written by Richard Stallman, by
   simplifying the original so-called "semantic" parser.  */

/* DO NOT RELY ON FEATURES THAT ARE NOT DOCUMENTED in the manual,
   especially those whose name start with YY_ or yy_.  They are
   private implementation details that can be changed or removed.  */

/* All symbols defined below should begin with yy or YY, to avoid
   infringing on user name space.  This should be done even for local
   variables, as they might otherwise be expanded by user macros.
   There are some unavoidable exceptions within include files to
   define necessary library symbols; they are noted "INFRINGES ON
   USER NAME SPACE" below.  */

/* Identify Bison output, and Bison version.  */
#define YYBISON 30802

/* Bison version string.  */
#define YYBISON_VERSION "3.8.2"

/* Skeleton name.  */
#define YYSKELETON_NAME "yacc.c"

/* Pure parsers.  */
#define YYPURE 2

/* Push parsers.  */
#define YYPUSH 0

/* Pull parsers.  */
#define YYPULL 1

/* "%code top" blocks.  */
#line 8 "grammar.y"

// Generated from grammar.y by GNU Bison; edit grammar.y, then run make parser.

#line 72 "grammar.cpp"




# ifndef YY_CAST
#  ifdef __cplusplus
#   define YY_CAST(Type, Val) static_cast<Type> (Val)
#   define YY_REINTERPRET_CAST(Type, Val) reinterpret_cast<Type> (Val)
#  else
#   define YY_CAST(Type, Val) ((Type) (Val))
#   define YY_REINTERPRET_CAST(Type, Val) ((Type) (Val))
#  endif
# endif
# ifndef YY_NULLPTR
#  if defined __cplusplus
#   if 201103L <= __cplusplus
#    define YY_NULLPTR nullptr
#   else
#    define YY_NULLPTR 0
#   endif
#  else
#   define YY_NULLPTR ((void*)0)
#  endif
# endif


/* Debug traces.  */
#ifndef YYDEBUG
# define YYDEBUG 0
#endif
#if YYDEBUG
extern int yydebug;
#endif
/* "%code requires" blocks.  */
#line 12 "grammar.y"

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

#line 125 "grammar.cpp"

/* Token kinds.  */
#ifndef YYTOKENTYPE
# define YYTOKENTYPE
  enum yytokentype
  {
    YYEMPTY = -2,
    YYEOF = 0,                     /* "end of file"  */
    YYerror = 256,                 /* error  */
    YYUNDEF = 279,                 /* "invalid token"  */
    VIEWPOINT = 257,               /* VIEWPOINT  */
    FROM = 258,                    /* FROM  */
    AT = 259,                      /* AT  */
    UP = 260,                      /* UP  */
    ANGLE = 261,                   /* ANGLE  */
    ASPECT = 262,                  /* ASPECT  */
    RESOLUTION = 263,              /* RESOLUTION  */
    LIGHT = 264,                   /* LIGHT  */
    BACKGROUND = 265,              /* BACKGROUND  */
    SURFACE = 266,                 /* SURFACE  */
    SPHERE = 267,                  /* SPHERE  */
    PLANE = 268,                   /* PLANE  */
    QUADRIC = 269,                 /* QUADRIC  */
    NUMBER = 270,                  /* NUMBER  */
    IDENT = 271,                   /* IDENT  */
    LBRACE = 272,                  /* LBRACE  */
    RBRACE = 273,                  /* RBRACE  */
    SPHERE_RECORD = 274,           /* SPHERE_RECORD  */
    PLANE_RECORD = 275,            /* PLANE_RECORD  */
    QUADRIC_RECORD = 276,          /* QUADRIC_RECORD  */
    LIGHT_RECORD = 277,            /* LIGHT_RECORD  */
    SURFACE_RECORD = 278           /* SURFACE_RECORD  */
  };
  typedef enum yytokentype yytoken_kind_t;
#endif

/* Value type.  */
#if ! defined YYSTYPE && ! defined YYSTYPE_IS_DECLARED
typedef lumivex::Vector YYSTYPE;
# define YYSTYPE_IS_TRIVIAL 1
# define YYSTYPE_IS_DECLARED 1
#endif




int yyparse (lumivex::Scanner& scanner, lumivex::SceneActions& actions, lumivex::ParserStacks& stacks);



/* Symbol kind.  */
enum yysymbol_kind_t
{
  YYSYMBOL_YYEMPTY = -2,
  YYSYMBOL_YYEOF = 0,                      /* "end of file"  */
  YYSYMBOL_YYerror = 1,                    /* error  */
  YYSYMBOL_YYUNDEF = 2,                    /* "invalid token"  */
  YYSYMBOL_VIEWPOINT = 3,                  /* VIEWPOINT  */
  YYSYMBOL_FROM = 4,                       /* FROM  */
  YYSYMBOL_AT = 5,                         /* AT  */
  YYSYMBOL_UP = 6,                         /* UP  */
  YYSYMBOL_ANGLE = 7,                      /* ANGLE  */
  YYSYMBOL_ASPECT = 8,                     /* ASPECT  */
  YYSYMBOL_RESOLUTION = 9,                 /* RESOLUTION  */
  YYSYMBOL_LIGHT = 10,                     /* LIGHT  */
  YYSYMBOL_BACKGROUND = 11,                /* BACKGROUND  */
  YYSYMBOL_SURFACE = 12,                   /* SURFACE  */
  YYSYMBOL_SPHERE = 13,                    /* SPHERE  */
  YYSYMBOL_PLANE = 14,                     /* PLANE  */
  YYSYMBOL_QUADRIC = 15,                   /* QUADRIC  */
  YYSYMBOL_NUMBER = 16,                    /* NUMBER  */
  YYSYMBOL_IDENT = 17,                     /* IDENT  */
  YYSYMBOL_LBRACE = 18,                    /* LBRACE  */
  YYSYMBOL_RBRACE = 19,                    /* RBRACE  */
  YYSYMBOL_SPHERE_RECORD = 20,             /* SPHERE_RECORD  */
  YYSYMBOL_PLANE_RECORD = 21,              /* PLANE_RECORD  */
  YYSYMBOL_QUADRIC_RECORD = 22,            /* QUADRIC_RECORD  */
  YYSYMBOL_LIGHT_RECORD = 23,              /* LIGHT_RECORD  */
  YYSYMBOL_SURFACE_RECORD = 24,            /* SURFACE_RECORD  */
  YYSYMBOL_YYACCEPT = 25,                  /* $accept  */
  YYSYMBOL_scene = 26,                     /* scene  */
  YYSYMBOL_statements = 27,                /* statements  */
  YYSYMBOL_statement = 28,                 /* statement  */
  YYSYMBOL_shape_stmt = 29,                /* shape_stmt  */
  YYSYMBOL_view_block = 30,                /* view_block  */
  YYSYMBOL_view_items = 31,                /* view_items  */
  YYSYMBOL_view_item = 32,                 /* view_item  */
  YYSYMBOL_from_stmt = 33,                 /* from_stmt  */
  YYSYMBOL_at_stmt = 34,                   /* at_stmt  */
  YYSYMBOL_up_stmt = 35,                   /* up_stmt  */
  YYSYMBOL_angle_stmt = 36,                /* angle_stmt  */
  YYSYMBOL_aspect_stmt = 37,               /* aspect_stmt  */
  YYSYMBOL_resolution_stmt = 38,           /* resolution_stmt  */
  YYSYMBOL_background_stmt = 39,           /* background_stmt  */
  YYSYMBOL_light_stmt = 40,                /* light_stmt  */
  YYSYMBOL_surface_stmt = 41,              /* surface_stmt  */
  YYSYMBOL_sphere_stmt = 42,               /* sphere_stmt  */
  YYSYMBOL_plane_stmt = 43,                /* plane_stmt  */
  YYSYMBOL_quadric_stmt = 44,              /* quadric_stmt  */
  YYSYMBOL_colour = 45,                    /* colour  */
  YYSYMBOL_vec = 46,                       /* vec  */
  YYSYMBOL_num = 47                        /* num  */
};
typedef enum yysymbol_kind_t yysymbol_kind_t;



/* Unqualified %code blocks.  */
#line 30 "grammar.y"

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

#line 285 "grammar.cpp"

#ifdef short
# undef short
#endif

/* On compilers that do not define __PTRDIFF_MAX__ etc., make sure
   <limits.h> and (if available) <stdint.h> are included
   so that the code can choose integer types of a good width.  */

#ifndef __PTRDIFF_MAX__
# include <limits.h> /* INFRINGES ON USER NAME SPACE */
# if defined __STDC_VERSION__ && 199901 <= __STDC_VERSION__
#  include <stdint.h> /* INFRINGES ON USER NAME SPACE */
#  define YY_STDINT_H
# endif
#endif

/* Narrow types that promote to a signed type and that can represent a
   signed or unsigned integer of at least N bits.  In tables they can
   save space and decrease cache pressure.  Promoting to a signed type
   helps avoid bugs in integer arithmetic.  */

#ifdef __INT_LEAST8_MAX__
typedef __INT_LEAST8_TYPE__ yytype_int8;
#elif defined YY_STDINT_H
typedef int_least8_t yytype_int8;
#else
typedef signed char yytype_int8;
#endif

#ifdef __INT_LEAST16_MAX__
typedef __INT_LEAST16_TYPE__ yytype_int16;
#elif defined YY_STDINT_H
typedef int_least16_t yytype_int16;
#else
typedef short yytype_int16;
#endif

/* Work around bug in HP-UX 11.23, which defines these macros
   incorrectly for preprocessor constants.  This workaround can likely
   be removed in 2023, as HPE has promised support for HP-UX 11.23
   (aka HP-UX 11i v2) only through the end of 2022; see Table 2 of
   <https://h20195.www2.hpe.com/V2/getpdf.aspx/4AA4-7673ENW.pdf>.  */
#ifdef __hpux
# undef UINT_LEAST8_MAX
# undef UINT_LEAST16_MAX
# define UINT_LEAST8_MAX 255
# define UINT_LEAST16_MAX 65535
#endif

#if defined __UINT_LEAST8_MAX__ && __UINT_LEAST8_MAX__ <= __INT_MAX__
typedef __UINT_LEAST8_TYPE__ yytype_uint8;
#elif (!defined __UINT_LEAST8_MAX__ && defined YY_STDINT_H \
       && UINT_LEAST8_MAX <= INT_MAX)
typedef uint_least8_t yytype_uint8;
#elif !defined __UINT_LEAST8_MAX__ && UCHAR_MAX <= INT_MAX
typedef unsigned char yytype_uint8;
#else
typedef short yytype_uint8;
#endif

#if defined __UINT_LEAST16_MAX__ && __UINT_LEAST16_MAX__ <= __INT_MAX__
typedef __UINT_LEAST16_TYPE__ yytype_uint16;
#elif (!defined __UINT_LEAST16_MAX__ && defined YY_STDINT_H \
       && UINT_LEAST16_MAX <= INT_MAX)
typedef uint_least16_t yytype_uint16;
#elif !defined __UINT_LEAST16_MAX__ && USHRT_MAX <= INT_MAX
typedef unsigned short yytype_uint16;
#else
typedef int yytype_uint16;
#endif

#ifndef YYPTRDIFF_T
# if defined __PTRDIFF_TYPE__ && defined __PTRDIFF_MAX__
#  define YYPTRDIFF_T __PTRDIFF_TYPE__
#  define YYPTRDIFF_MAXIMUM __PTRDIFF_MAX__
# elif defined PTRDIFF_MAX
#  ifndef ptrdiff_t
#   include <stddef.h> /* INFRINGES ON USER NAME SPACE */
#  endif
#  define YYPTRDIFF_T ptrdiff_t
#  define YYPTRDIFF_MAXIMUM PTRDIFF_MAX
# else
#  define YYPTRDIFF_T long
#  define YYPTRDIFF_MAXIMUM LONG_MAX
# endif
#endif

#ifndef YYSIZE_T
# ifdef __SIZE_TYPE__
#  define YYSIZE_T __SIZE_TYPE__
# elif defined size_t
#  define YYSIZE_T size_t
# elif defined __STDC_VERSION__ && 199901 <= __STDC_VERSION__
#  include <stddef.h> /* INFRINGES ON USER NAME SPACE */
#  define YYSIZE_T size_t
# else
#  define YYSIZE_T unsigned
# endif
#endif

#define YYSIZE_MAXIMUM                                  \
  YY_CAST (YYPTRDIFF_T,                                 \
           (YYPTRDIFF_MAXIMUM < YY_CAST (YYSIZE_T, -1)  \
            ? YYPTRDIFF_MAXIMUM                         \
            : YY_CAST (YYSIZE_T, -1)))

#define YYSIZEOF(X) YY_CAST (YYPTRDIFF_T, sizeof (X))


/* Stored state numbers (used for stacks). */
typedef yytype_int8 yy_state_t;

/* State numbers in computations.  */
typedef int yy_state_fast_t;

#ifndef YY_
# if defined YYENABLE_NLS && YYENABLE_NLS
#  if ENABLE_NLS
#   include <libintl.h> /* INFRINGES ON USER NAME SPACE */
#   define YY_(Msgid) dgettext ("bison-runtime", Msgid)
#  endif
# endif
# ifndef YY_
#  define YY_(Msgid) Msgid
# endif
#endif


#ifndef YY_ATTRIBUTE_PURE
# if defined __GNUC__ && 2 < __GNUC__ + (96 <= __GNUC_MINOR__)
#  define YY_ATTRIBUTE_PURE __attribute__ ((__pure__))
# else
#  define YY_ATTRIBUTE_PURE
# endif
#endif

#ifndef YY_ATTRIBUTE_UNUSED
# if defined __GNUC__ && 2 < __GNUC__ + (7 <= __GNUC_MINOR__)
#  define YY_ATTRIBUTE_UNUSED __attribute__ ((__unused__))
# else
#  define YY_ATTRIBUTE_UNUSED
# endif
#endif

/* Suppress unused-variable warnings by "using" E.  */
#if ! defined lint || defined __GNUC__
# define YY_USE(E) ((void) (E))
#else
# define YY_USE(E) /* empty */
#endif

/* Suppress an incorrect diagnostic about yylval being uninitialized.  */
#if defined __GNUC__ && ! defined __ICC && 406 <= __GNUC__ * 100 + __GNUC_MINOR__
# if __GNUC__ * 100 + __GNUC_MINOR__ < 407
#  define YY_IGNORE_MAYBE_UNINITIALIZED_BEGIN                           \
    _Pragma ("GCC diagnostic push")                                     \
    _Pragma ("GCC diagnostic ignored \"-Wuninitialized\"")
# else
#  define YY_IGNORE_MAYBE_UNINITIALIZED_BEGIN                           \
    _Pragma ("GCC diagnostic push")                                     \
    _Pragma ("GCC diagnostic ignored \"-Wuninitialized\"")              \
    _Pragma ("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
# endif
# define YY_IGNORE_MAYBE_UNINITIALIZED_END      \
    _Pragma ("GCC diagnostic pop")
#else
# define YY_INITIAL_VALUE(Value) Value
#endif
#ifndef YY_IGNORE_MAYBE_UNINITIALIZED_BEGIN
# define YY_IGNORE_MAYBE_UNINITIALIZED_BEGIN
# define YY_IGNORE_MAYBE_UNINITIALIZED_END
#endif
#ifndef YY_INITIAL_VALUE
# define YY_INITIAL_VALUE(Value) /* Nothing. */
#endif

#if defined __cplusplus && defined __GNUC__ && ! defined __ICC && 6 <= __GNUC__
# define YY_IGNORE_USELESS_CAST_BEGIN                          \
    _Pragma ("GCC diagnostic push")                            \
    _Pragma ("GCC diagnostic ignored \"-Wuseless-cast\"")
# define YY_IGNORE_USELESS_CAST_END            \
    _Pragma ("GCC diagnostic pop")
#endif
#ifndef YY_IGNORE_USELESS_CAST_BEGIN
# define YY_IGNORE_USELESS_CAST_BEGIN
# define YY_IGNORE_USELESS_CAST_END
#endif


#define YY_ASSERT(E) ((void) (0 && (E)))

#if !defined yyoverflow

/* The parser invokes alloca or malloc; define the necessary symbols.  */

# ifdef YYSTACK_USE_ALLOCA
#  if YYSTACK_USE_ALLOCA
#   ifdef __GNUC__
#    define YYSTACK_ALLOC __builtin_alloca
#   elif defined __BUILTIN_VA_ARG_INCR
#    include <alloca.h> /* INFRINGES ON USER NAME SPACE */
#   elif defined _AIX
#    define YYSTACK_ALLOC __alloca
#   elif defined _MSC_VER
#    include <malloc.h> /* INFRINGES ON USER NAME SPACE */
#    define alloca _alloca
#   else
#    define YYSTACK_ALLOC alloca
#    if ! defined _ALLOCA_H && ! defined EXIT_SUCCESS
#     include <stdlib.h> /* INFRINGES ON USER NAME SPACE */
      /* Use EXIT_SUCCESS as a witness for stdlib.h.  */
#     ifndef EXIT_SUCCESS
#      define EXIT_SUCCESS 0
#     endif
#    endif
#   endif
#  endif
# endif

# ifdef YYSTACK_ALLOC
   /* Pacify GCC's 'empty if-body' warning.  */
#  define YYSTACK_FREE(Ptr) do { /* empty */; } while (0)
#  ifndef YYSTACK_ALLOC_MAXIMUM
    /* The OS might guarantee only one guard page at the bottom of the stack,
       and a page size can be as small as 4096 bytes.  So we cannot safely
       invoke alloca (N) if N exceeds 4096.  Use a slightly smaller number
       to allow for a few compiler-allocated temporary stack slots.  */
#   define YYSTACK_ALLOC_MAXIMUM 4032 /* reasonable circa 2006 */
#  endif
# else
#  define YYSTACK_ALLOC YYMALLOC
#  define YYSTACK_FREE YYFREE
#  ifndef YYSTACK_ALLOC_MAXIMUM
#   define YYSTACK_ALLOC_MAXIMUM YYSIZE_MAXIMUM
#  endif
#  if (defined __cplusplus && ! defined EXIT_SUCCESS \
       && ! ((defined YYMALLOC || defined malloc) \
             && (defined YYFREE || defined free)))
#   include <stdlib.h> /* INFRINGES ON USER NAME SPACE */
#   ifndef EXIT_SUCCESS
#    define EXIT_SUCCESS 0
#   endif
#  endif
#  ifndef YYMALLOC
#   define YYMALLOC malloc
#   if ! defined malloc && ! defined EXIT_SUCCESS
void *malloc (YYSIZE_T); /* INFRINGES ON USER NAME SPACE */
#   endif
#  endif
#  ifndef YYFREE
#   define YYFREE free
#   if ! defined free && ! defined EXIT_SUCCESS
void free (void *); /* INFRINGES ON USER NAME SPACE */
#   endif
#  endif
# endif
#endif /* !defined yyoverflow */

#if (! defined yyoverflow \
     && (! defined __cplusplus \
         || (defined YYSTYPE_IS_TRIVIAL && YYSTYPE_IS_TRIVIAL)))

/* A type that is properly aligned for any stack member.  */
union yyalloc
{
  yy_state_t yyss_alloc;
  YYSTYPE yyvs_alloc;
};

/* The size of the maximum gap between one aligned stack and the next.  */
# define YYSTACK_GAP_MAXIMUM (YYSIZEOF (union yyalloc) - 1)

/* The size of an array large to enough to hold all stacks, each with
   N elements.  */
# define YYSTACK_BYTES(N) \
     ((N) * (YYSIZEOF (yy_state_t) + YYSIZEOF (YYSTYPE)) \
      + YYSTACK_GAP_MAXIMUM)

# define YYCOPY_NEEDED 1

/* Relocate STACK from its old location to the new one.  The
   local variables YYSIZE and YYSTACKSIZE give the old and new number of
   elements in the stack, and YYPTR gives the new location of the
   stack.  Advance YYPTR to a properly aligned location for the next
   stack.  */
# define YYSTACK_RELOCATE(Stack_alloc, Stack)                           \
    do                                                                  \
      {                                                                 \
        YYPTRDIFF_T yynewbytes;                                         \
        YYCOPY (&yyptr->Stack_alloc, Stack, yysize);                    \
        Stack = &yyptr->Stack_alloc;                                    \
        yynewbytes = yystacksize * YYSIZEOF (*Stack) + YYSTACK_GAP_MAXIMUM; \
        yyptr += yynewbytes / YYSIZEOF (*yyptr);                        \
      }                                                                 \
    while (0)

#endif

#if defined YYCOPY_NEEDED && YYCOPY_NEEDED
/* Copy COUNT objects from SRC to DST.  The source and destination do
   not overlap.  */
# ifndef YYCOPY
#  if defined __GNUC__ && 1 < __GNUC__
#   define YYCOPY(Dst, Src, Count) \
      __builtin_memcpy (Dst, Src, YY_CAST (YYSIZE_T, (Count)) * sizeof (*(Src)))
#  else
#   define YYCOPY(Dst, Src, Count)              \
      do                                        \
        {                                       \
          YYPTRDIFF_T yyi;                      \
          for (yyi = 0; yyi < (Count); yyi++)   \
            (Dst)[yyi] = (Src)[yyi];            \
        }                                       \
      while (0)
#  endif
# endif
#endif /* !YYCOPY_NEEDED */

/* YYFINAL -- State number of the termination state.  */
#define YYFINAL  5
/* YYLAST -- Last index in YYTABLE.  */
#define YYLAST   91

/* YYNTOKENS -- Number of terminals.  */
#define YYNTOKENS  25
/* YYNNTS -- Number of nonterminals.  */
#define YYNNTS  23
/* YYNRULES -- Number of rules.  */
#define YYNRULES  40
/* YYNSTATES -- Number of states.  */
#define YYNSTATES  87

/* YYMAXUTOK -- Last valid token kind.  */
#define YYMAXUTOK   279


/* YYTRANSLATE(TOKEN-NUM) -- Symbol number corresponding to TOKEN-NUM
   as returned by yylex, with out-of-bounds checking.  */
#define YYTRANSLATE(YYX)                                \
  (0 <= (YYX) && (YYX) <= YYMAXUTOK                     \
   ? YY_CAST (yysymbol_kind_t, yytranslate[YYX])        \
   : YYSYMBOL_YYUNDEF)

/* YYTRANSLATE[TOKEN-NUM] -- Symbol number corresponding to TOKEN-NUM
   as returned by yylex.  */
static const yytype_int8 yytranslate[] =
{
       0,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     1,     3,     4,     5,
       6,     7,     8,     9,    10,    11,    12,    13,    14,    15,
      16,    17,    18,    19,    20,    21,    22,    23,    24,     2
};

#if YYDEBUG
/* YYRLINE[YYN] -- Source line where rule number YYN was defined.  */
static const yytype_uint8 yyrline[] =
{
       0,    98,    98,    99,   100,   101,   101,   101,   102,   102,
     102,   103,   104,   105,   106,   106,   106,   106,   107,   107,
     107,   108,   109,   110,   111,   112,   113,   114,   115,   117,
     119,   121,   123,   126,   127,   128,   134,   137,   140,   144,
     147
};
#endif

/** Accessing symbol of state STATE.  */
#define YY_ACCESSING_SYMBOL(State) YY_CAST (yysymbol_kind_t, yystos[State])

#if YYDEBUG || 0
/* The user-facing name of the symbol whose (internal) number is
   YYSYMBOL.  No bounds checking.  */
static const char *yysymbol_name (yysymbol_kind_t yysymbol) YY_ATTRIBUTE_UNUSED;

/* YYTNAME[SYMBOL-NUM] -- String name of the symbol SYMBOL-NUM.
   First, the terminals, then, starting at YYNTOKENS, nonterminals.  */
static const char *const yytname[] =
{
  "\"end of file\"", "error", "\"invalid token\"", "VIEWPOINT", "FROM",
  "AT", "UP", "ANGLE", "ASPECT", "RESOLUTION", "LIGHT", "BACKGROUND",
  "SURFACE", "SPHERE", "PLANE", "QUADRIC", "NUMBER", "IDENT", "LBRACE",
  "RBRACE", "SPHERE_RECORD", "PLANE_RECORD", "QUADRIC_RECORD",
  "LIGHT_RECORD", "SURFACE_RECORD", "$accept", "scene", "statements",
  "statement", "shape_stmt", "view_block", "view_items", "view_item",
  "from_stmt", "at_stmt", "up_stmt", "angle_stmt", "aspect_stmt",
  "resolution_stmt", "background_stmt", "light_stmt", "surface_stmt",
  "sphere_stmt", "plane_stmt", "quadric_stmt", "colour", "vec", "num", YY_NULLPTR
};

static const char *
yysymbol_name (yysymbol_kind_t yysymbol)
{
  return yytname[yysymbol];
}
#endif

#define YYPACT_NINF (-47)

#define yypact_value_is_default(Yyn) \
  ((Yyn) == YYPACT_NINF)

#define YYTABLE_NINF (-13)

#define yytable_value_is_error(Yyn) \
  0

/* YYPACT[STATE-NUM] -- Index in YYTABLE of the portion describing
   STATE-NUM.  */
static const yytype_int8 yypact[] =
{
       1,   -13,     8,   -47,    80,   -47,     6,    -7,    -7,    -7,
      -7,    -7,    -7,    -7,    -9,    71,   -47,   -47,   -47,   -47,
     -47,   -47,   -47,    -6,    -1,     7,    13,    15,   -47,   -47,
     -47,   -47,   -47,   -47,   -47,   -47,   -47,   -47,   -47,   -47,
     -47,   -47,    -7,   -47,   -47,   -47,   -47,    -7,   -47,    -7,
     -47,   -47,    -7,    -7,    -7,    -7,    -7,    -7,   -47,    -7,
      -7,    -7,    -7,    -7,    -7,   -47,   -47,    -8,    -7,     4,
      16,    -7,   -47,    -7,   -47,   -47,    -7,    17,    -7,   -47,
      -7,    -7,    -7,    -7,    -7,    19,   -47
};

/* YYDEFACT[STATE-NUM] -- Default reduction number in state STATE-NUM.
   Performed when YYTABLE does not specify something else to do.  Zero
   means the default is an error.  */
static const yytype_int8 yydefact[] =
{
       0,     0,     0,     4,     0,     1,     0,     0,     0,     0,
       0,     0,     0,     0,     0,     0,    14,    16,    15,    17,
      18,    19,    20,     0,     0,     0,     0,     0,    36,    37,
      38,    39,    40,     3,     7,     5,     6,     8,     9,    10,
      35,    21,     0,    22,    23,    24,    25,     0,    27,     0,
      11,    13,     0,     0,     0,     0,     0,     0,    26,     0,
       0,     0,     0,     0,     0,    34,    33,     0,     0,     0,
       0,     0,    28,     0,    30,    31,     0,     0,     0,    29,
       0,     0,     0,     0,     0,     0,    32
};

/* YYPGOTO[NTERM-NUM].  */
static const yytype_int8 yypgoto[] =
{
     -47,   -47,   -47,   -47,   -47,   -47,     9,   -47,   -47,   -47,
     -47,   -47,   -47,   -47,   -47,   -47,   -47,   -47,   -47,   -47,
     -46,     5,   -10
};

/* YYDEFGOTO[NTERM-NUM].  */
static const yytype_int8 yydefgoto[] =
{
       0,     2,     6,    33,    34,     3,    14,    15,    16,    17,
      18,    19,    20,    21,    22,    35,    36,    37,    38,    39,
      48,    41,    42
};

/* YYTABLE[YYPACT[STATE-NUM]] -- What to do in state STATE-NUM.  If
   positive, shift that token.  If negative, reduce the rule whose
   number is the opposite.  If YYTABLE_NINF, syntax error.  */
static const yytype_int8 yytable[] =
{
      45,    46,    47,    49,     1,     4,    -2,    61,     5,    40,
      50,    72,    52,    43,    44,    68,    23,    53,    24,    25,
      26,    27,    73,    74,    51,    54,    28,    29,    30,    31,
      32,    55,    57,    56,     0,    75,    79,    58,    86,    59,
       0,     0,     0,    49,     0,     0,    64,    65,     0,    66,
       0,    49,    69,    70,    71,     0,     0,    60,    49,    62,
      63,    76,     0,    77,     0,    67,    78,     0,    80,     0,
      81,    82,    83,    84,    85,     7,     8,     9,    10,    11,
      12,     0,    13,     0,     7,     8,     9,    10,    11,    12,
     -12,    13
};

static const yytype_int8 yycheck[] =
{
      10,    11,    12,    13,     3,    18,     0,    53,     0,    16,
      19,    19,    18,     8,     9,    61,    10,    18,    12,    13,
      14,    15,    68,    19,    15,    18,    20,    21,    22,    23,
      24,    18,    42,    18,    -1,    19,    19,    47,    19,    49,
      -1,    -1,    -1,    53,    -1,    -1,    56,    57,    -1,    59,
      -1,    61,    62,    63,    64,    -1,    -1,    52,    68,    54,
      55,    71,    -1,    73,    -1,    60,    76,    -1,    78,    -1,
      80,    81,    82,    83,    84,     4,     5,     6,     7,     8,
       9,    -1,    11,    -1,     4,     5,     6,     7,     8,     9,
      19,    11
};

/* YYSTOS[STATE-NUM] -- The symbol kind of the accessing symbol of
   state STATE-NUM.  */
static const yytype_int8 yystos[] =
{
       0,     3,    26,    30,    18,     0,    27,     4,     5,     6,
       7,     8,     9,    11,    31,    32,    33,    34,    35,    36,
      37,    38,    39,    10,    12,    13,    14,    15,    20,    21,
      22,    23,    24,    28,    29,    40,    41,    42,    43,    44,
      16,    46,    47,    46,    46,    47,    47,    47,    45,    47,
      19,    31,    18,    18,    18,    18,    18,    47,    47,    47,
      46,    45,    46,    46,    47,    47,    47,    46,    45,    47,
      47,    47,    19,    45,    19,    19,    47,    47,    47,    19,
      47,    47,    47,    47,    47,    47,    19
};

/* YYR1[RULE-NUM] -- Symbol kind of the left-hand side of rule RULE-NUM.  */
static const yytype_int8 yyr1[] =
{
       0,    25,    26,    27,    27,    28,    28,    28,    29,    29,
      29,    30,    31,    31,    32,    32,    32,    32,    32,    32,
      32,    33,    34,    35,    36,    37,    38,    39,    40,    41,
      42,    43,    44,    45,    46,    47,    27,    27,    27,    27,
      27
};

/* YYR2[RULE-NUM] -- Number of symbols on the right-hand side of rule RULE-NUM.  */
static const yytype_int8 yyr2[] =
{
       0,     2,     2,     2,     0,     1,     1,     1,     1,     1,
       1,     4,     1,     2,     1,     1,     1,     1,     1,     1,
       1,     2,     2,     2,     2,     2,     3,     2,     5,     7,
       5,     5,    13,     3,     3,     1,     2,     2,     2,     2,
       2
};


enum { YYENOMEM = -2 };

#define yyerrok         (yyerrstatus = 0)
#define yyclearin       (yychar = YYEMPTY)

#define YYACCEPT        goto yyacceptlab
#define YYABORT         goto yyabortlab
#define YYERROR         goto yyerrorlab
#define YYNOMEM         goto yyexhaustedlab


#define YYRECOVERING()  (!!yyerrstatus)

#define YYBACKUP(Token, Value)                                    \
  do                                                              \
    if (yychar == YYEMPTY)                                        \
      {                                                           \
        yychar = (Token);                                         \
        yylval = (Value);                                         \
        YYPOPSTACK (yylen);                                       \
        yystate = *yyssp;                                         \
        goto yybackup;                                            \
      }                                                           \
    else                                                          \
      {                                                           \
        yyerror (scanner, actions, stacks, YY_("syntax error: cannot back up")); \
        YYERROR;                                                  \
      }                                                           \
  while (0)

/* Backward compatibility with an undocumented macro.
   Use YYerror or YYUNDEF. */
#define YYERRCODE YYUNDEF


/* Enable debugging if requested.  */
#if YYDEBUG

# ifndef YYFPRINTF
#  include <stdio.h> /* INFRINGES ON USER NAME SPACE */
#  define YYFPRINTF fprintf
# endif

# define YYDPRINTF(Args)                        \
do {                                            \
  if (yydebug)                                  \
    YYFPRINTF Args;                             \
} while (0)




# define YY_SYMBOL_PRINT(Title, Kind, Value, Location)                    \
do {                                                                      \
  if (yydebug)                                                            \
    {                                                                     \
      YYFPRINTF (stderr, "%s ", Title);                                   \
      yy_symbol_print (stderr,                                            \
                  Kind, Value, scanner, actions, stacks); \
      YYFPRINTF (stderr, "\n");                                           \
    }                                                                     \
} while (0)


/*-----------------------------------.
| Print this symbol's value on YYO.  |
`-----------------------------------*/

static void
yy_symbol_value_print (FILE *yyo,
                       yysymbol_kind_t yykind, YYSTYPE const * const yyvaluep, lumivex::Scanner& scanner, lumivex::SceneActions& actions, lumivex::ParserStacks& stacks)
{
  FILE *yyoutput = yyo;
  YY_USE (yyoutput);
  YY_USE (scanner);
  YY_USE (actions);
  YY_USE (stacks);
  if (!yyvaluep)
    return;
  YY_IGNORE_MAYBE_UNINITIALIZED_BEGIN
  YY_USE (yykind);
  YY_IGNORE_MAYBE_UNINITIALIZED_END
}


/*---------------------------.
| Print this symbol on YYO.  |
`---------------------------*/

static void
yy_symbol_print (FILE *yyo,
                 yysymbol_kind_t yykind, YYSTYPE const * const yyvaluep, lumivex::Scanner& scanner, lumivex::SceneActions& actions, lumivex::ParserStacks& stacks)
{
  YYFPRINTF (yyo, "%s %s (",
             yykind < YYNTOKENS ? "token" : "nterm", yysymbol_name (yykind));

  yy_symbol_value_print (yyo, yykind, yyvaluep, scanner, actions, stacks);
  YYFPRINTF (yyo, ")");
}

/*------------------------------------------------------------------.
| yy_stack_print -- Print the state stack from its BOTTOM up to its |
| TOP (included).                                                   |
`------------------------------------------------------------------*/

static void
yy_stack_print (yy_state_t *yybottom, yy_state_t *yytop)
{
  YYFPRINTF (stderr, "Stack now");
  for (; yybottom <= yytop; yybottom++)
    {
      int yybot = *yybottom;
      YYFPRINTF (stderr, " %d", yybot);
    }
  YYFPRINTF (stderr, "\n");
}

# define YY_STACK_PRINT(Bottom, Top)                            \
do {                                                            \
  if (yydebug)                                                  \
    yy_stack_print ((Bottom), (Top));                           \
} while (0)


/*------------------------------------------------.
| Report that the YYRULE is going to be reduced.  |
`------------------------------------------------*/

static void
yy_reduce_print (yy_state_t *yyssp, YYSTYPE *yyvsp,
                 int yyrule, lumivex::Scanner& scanner, lumivex::SceneActions& actions, lumivex::ParserStacks& stacks)
{
  int yylno = yyrline[yyrule];
  int yynrhs = yyr2[yyrule];
  int yyi;
  YYFPRINTF (stderr, "Reducing stack by rule %d (line %d):\n",
             yyrule - 1, yylno);
  /* The symbols being reduced.  */
  for (yyi = 0; yyi < yynrhs; yyi++)
    {
      YYFPRINTF (stderr, "   $%d = ", yyi + 1);
      yy_symbol_print (stderr,
                       YY_ACCESSING_SYMBOL (+yyssp[yyi + 1 - yynrhs]),
                       &yyvsp[(yyi + 1) - (yynrhs)], scanner, actions, stacks);
      YYFPRINTF (stderr, "\n");
    }
}

# define YY_REDUCE_PRINT(Rule)          \
do {                                    \
  if (yydebug)                          \
    yy_reduce_print (yyssp, yyvsp, Rule, scanner, actions, stacks); \
} while (0)

/* Nonzero means print parse trace.  It is left uninitialized so that
   multiple parsers can coexist.  */
int yydebug;
#else /* !YYDEBUG */
# define YYDPRINTF(Args) ((void) 0)
# define YY_SYMBOL_PRINT(Title, Kind, Value, Location)
# define YY_STACK_PRINT(Bottom, Top)
# define YY_REDUCE_PRINT(Rule)
#endif /* !YYDEBUG */


/* YYINITDEPTH -- initial size of the parser's stacks.  */
#ifndef YYINITDEPTH
# define YYINITDEPTH 200
#endif

/* YYMAXDEPTH -- maximum size the stacks can grow to (effective only
   if the built-in stack extension method is used).

   Do not make this value too large; the results are undefined if
   YYSTACK_ALLOC_MAXIMUM < YYSTACK_BYTES (YYMAXDEPTH)
   evaluated with infinite-precision integer arithmetic.  */

#ifndef YYMAXDEPTH
# define YYMAXDEPTH 10000
#endif






/*-----------------------------------------------.
| Release the memory associated to this symbol.  |
`-----------------------------------------------*/

static void
yydestruct (const char *yymsg,
            yysymbol_kind_t yykind, YYSTYPE *yyvaluep, lumivex::Scanner& scanner, lumivex::SceneActions& actions, lumivex::ParserStacks& stacks)
{
  YY_USE (yyvaluep);
  YY_USE (scanner);
  YY_USE (actions);
  YY_USE (stacks);
  if (!yymsg)
    yymsg = "Deleting";
  YY_SYMBOL_PRINT (yymsg, yykind, yyvaluep, yylocationp);

  YY_IGNORE_MAYBE_UNINITIALIZED_BEGIN
  YY_USE (yykind);
  YY_IGNORE_MAYBE_UNINITIALIZED_END
}






/*----------.
| yyparse.  |
`----------*/

int
yyparse (lumivex::Scanner& scanner, lumivex::SceneActions& actions, lumivex::ParserStacks& stacks)
{
/* Lookahead token kind.  */
int yychar;


/* The semantic value of the lookahead symbol.  */
/* Default value used for initialization, for pacifying older GCCs
   or non-GCC compilers.  */
YY_INITIAL_VALUE (static YYSTYPE yyval_default;)
YYSTYPE yylval YY_INITIAL_VALUE (= yyval_default);

    /* Number of syntax errors so far.  */
    int yynerrs = 0;

    yy_state_fast_t yystate = 0;
    /* Number of tokens to shift before error messages enabled.  */
    int yyerrstatus = 0;

    /* Refer to the stacks through separate pointers, to allow yyoverflow
       to reallocate them elsewhere.  */

    /* Their size.  */
    YYPTRDIFF_T yystacksize = YYINITDEPTH;

    /* The state stack: array, bottom, top.  */
    yy_state_t yyssa[YYINITDEPTH];
    yy_state_t *yyss = yyssa;
    yy_state_t *yyssp = yyss;

    /* The semantic value stack: array, bottom, top.  */
    YYSTYPE yyvsa[YYINITDEPTH];
    YYSTYPE *yyvs = yyvsa;
    YYSTYPE *yyvsp = yyvs;

  int yyn;
  /* The return value of yyparse.  */
  int yyresult;
  /* Lookahead symbol kind.  */
  yysymbol_kind_t yytoken = YYSYMBOL_YYEMPTY;
  /* The variables used to return semantic value and location from the
     action routines.  */
  YYSTYPE yyval;



#define YYPOPSTACK(N)   (yyvsp -= (N), yyssp -= (N))

  /* The number of symbols on the RHS of the reduced rule.
     Keep to zero when no symbol should be popped.  */
  int yylen = 0;

  YYDPRINTF ((stderr, "Starting parse\n"));

  yychar = YYEMPTY; /* Cause a token to be read.  */

  goto yysetstate;


/*------------------------------------------------------------.
| yynewstate -- push a new state, which is found in yystate.  |
`------------------------------------------------------------*/
yynewstate:
  /* In all cases, when you get here, the value and location stacks
     have just been pushed.  So pushing a state here evens the stacks.  */
  yyssp++;


/*--------------------------------------------------------------------.
| yysetstate -- set current state (the top of the stack) to yystate.  |
`--------------------------------------------------------------------*/
yysetstate:
  YYDPRINTF ((stderr, "Entering state %d\n", yystate));
  YY_ASSERT (0 <= yystate && yystate < YYNSTATES);
  YY_IGNORE_USELESS_CAST_BEGIN
  *yyssp = YY_CAST (yy_state_t, yystate);
  YY_IGNORE_USELESS_CAST_END
  YY_STACK_PRINT (yyss, yyssp);

  if (yyss + yystacksize - 1 <= yyssp)
#if !defined yyoverflow && !defined YYSTACK_RELOCATE
    YYNOMEM;
#else
    {
      /* Get the current used size of the three stacks, in elements.  */
      YYPTRDIFF_T yysize = yyssp - yyss + 1;

# if defined yyoverflow
      {
        /* Give user a chance to reallocate the stack.  Use copies of
           these so that the &'s don't force the real ones into
           memory.  */
        yy_state_t *yyss1 = yyss;
        YYSTYPE *yyvs1 = yyvs;

        /* Each stack pointer address is followed by the size of the
           data in use in that stack, in bytes.  This used to be a
           conditional around just the two extra args, but that might
           be undefined if yyoverflow is a macro.  */
        yyoverflow (YY_("memory exhausted"),
                    &yyss1, yysize * YYSIZEOF (*yyssp),
                    &yyvs1, yysize * YYSIZEOF (*yyvsp),
                    &yystacksize);
        yyss = yyss1;
        yyvs = yyvs1;
      }
# else /* defined YYSTACK_RELOCATE */
      /* Extend the stack our own way.  */
      if (YYMAXDEPTH <= yystacksize)
        YYNOMEM;
      yystacksize *= 2;
      if (YYMAXDEPTH < yystacksize)
        yystacksize = YYMAXDEPTH;

      {
        yy_state_t *yyss1 = yyss;
        union yyalloc *yyptr =
          YY_CAST (union yyalloc *,
                   YYSTACK_ALLOC (YY_CAST (YYSIZE_T, YYSTACK_BYTES (yystacksize))));
        if (! yyptr)
          YYNOMEM;
        YYSTACK_RELOCATE (yyss_alloc, yyss);
        YYSTACK_RELOCATE (yyvs_alloc, yyvs);
#  undef YYSTACK_RELOCATE
        if (yyss1 != yyssa)
          YYSTACK_FREE (yyss1);
      }
# endif

      yyssp = yyss + yysize - 1;
      yyvsp = yyvs + yysize - 1;

      YY_IGNORE_USELESS_CAST_BEGIN
      YYDPRINTF ((stderr, "Stack size increased to %ld\n",
                  YY_CAST (long, yystacksize)));
      YY_IGNORE_USELESS_CAST_END

      if (yyss + yystacksize - 1 <= yyssp)
        YYABORT;
    }
#endif /* !defined yyoverflow && !defined YYSTACK_RELOCATE */


  if (yystate == YYFINAL)
    YYACCEPT;

  goto yybackup;


/*-----------.
| yybackup.  |
`-----------*/
yybackup:
  /* Do appropriate processing given the current state.  Read a
     lookahead token if we need one and don't already have one.  */

  /* First try to decide what to do without reference to lookahead token.  */
  yyn = yypact[yystate];
  if (yypact_value_is_default (yyn))
    goto yydefault;

  /* Not known => get a lookahead token if don't already have one.  */

  /* YYCHAR is either empty, or end-of-input, or a valid lookahead.  */
  if (yychar == YYEMPTY)
    {
      YYDPRINTF ((stderr, "Reading a token\n"));
      yychar = yylex (&yylval, scanner);
    }

  if (yychar <= YYEOF)
    {
      yychar = YYEOF;
      yytoken = YYSYMBOL_YYEOF;
      YYDPRINTF ((stderr, "Now at end of input.\n"));
    }
  else if (yychar == YYerror)
    {
      /* The scanner already issued an error message, process directly
         to error recovery.  But do not keep the error token as
         lookahead, it is too special and may lead us to an endless
         loop in error recovery. */
      yychar = YYUNDEF;
      yytoken = YYSYMBOL_YYerror;
      goto yyerrlab1;
    }
  else
    {
      yytoken = YYTRANSLATE (yychar);
      YY_SYMBOL_PRINT ("Next token is", yytoken, &yylval, &yylloc);
    }

  /* If the proper action on seeing token YYTOKEN is to reduce or to
     detect an error, take that action.  */
  yyn += yytoken;
  if (yyn < 0 || YYLAST < yyn || yycheck[yyn] != yytoken)
    goto yydefault;
  yyn = yytable[yyn];
  if (yyn <= 0)
    {
      if (yytable_value_is_error (yyn))
        goto yyerrlab;
      yyn = -yyn;
      goto yyreduce;
    }

  /* Count tokens shifted since error; after three, turn off error
     status.  */
  if (yyerrstatus)
    yyerrstatus--;

  /* Shift the lookahead token.  */
  YY_SYMBOL_PRINT ("Shifting", yytoken, &yylval, &yylloc);
  yystate = yyn;
  YY_IGNORE_MAYBE_UNINITIALIZED_BEGIN
  *++yyvsp = yylval;
  YY_IGNORE_MAYBE_UNINITIALIZED_END

  /* Discard the shifted token.  */
  yychar = YYEMPTY;
  goto yynewstate;


/*-----------------------------------------------------------.
| yydefault -- do the default action for the current state.  |
`-----------------------------------------------------------*/
yydefault:
  yyn = yydefact[yystate];
  if (yyn == 0)
    goto yyerrlab;
  goto yyreduce;


/*-----------------------------.
| yyreduce -- do a reduction.  |
`-----------------------------*/
yyreduce:
  /* yyn is the number of a rule to reduce with.  */
  yylen = yyr2[yyn];

  /* If YYLEN is nonzero, implement the default value of the action:
     '$$ = $1'.

     Otherwise, the following line sets YYVAL to garbage.
     This behavior is undocumented and Bison
     users should not rely upon it.  Assigning to YYVAL
     unconditionally makes the parser a bit smaller, and it avoids a
     GCC warning that YYVAL may be used uninitialized.  */
  yyval = yyvsp[1-yylen];


  YY_REDUCE_PRINT (yyn);
  switch (yyn)
    {
  case 21: /* from_stmt: FROM vec  */
#line 108 "grammar.y"
                                          { actions.From(yyvsp[0]); }
#line 1304 "grammar.cpp"
    break;

  case 22: /* at_stmt: AT vec  */
#line 109 "grammar.y"
                                          { actions.At(yyvsp[0]); }
#line 1310 "grammar.cpp"
    break;

  case 23: /* up_stmt: UP vec  */
#line 110 "grammar.y"
                                          { actions.Up(yyvsp[0]); }
#line 1316 "grammar.cpp"
    break;

  case 24: /* angle_stmt: ANGLE num  */
#line 111 "grammar.y"
                                          { actions.Angle(yyvsp[0].x); }
#line 1322 "grammar.cpp"
    break;

  case 25: /* aspect_stmt: ASPECT num  */
#line 112 "grammar.y"
                                          { actions.Aspect(yyvsp[0].x); }
#line 1328 "grammar.cpp"
    break;

  case 26: /* resolution_stmt: RESOLUTION num num  */
#line 113 "grammar.y"
                                          { actions.Resolution(yyvsp[-1].x, yyvsp[0].x); }
#line 1334 "grammar.cpp"
    break;

  case 27: /* background_stmt: BACKGROUND colour  */
#line 114 "grammar.y"
                                          { actions.Background(yyvsp[0]); }
#line 1340 "grammar.cpp"
    break;

  case 28: /* light_stmt: LIGHT LBRACE vec vec RBRACE  */
#line 116 "grammar.y"
                                          { actions.AddLight(yyvsp[-2], yyvsp[-1]); }
#line 1346 "grammar.cpp"
    break;

  case 29: /* surface_stmt: SURFACE LBRACE colour colour colour num RBRACE  */
#line 118 "grammar.y"
                                          { actions.AddSurface(yyvsp[-4], yyvsp[-3], yyvsp[-2], yyvsp[-1].x); }
#line 1352 "grammar.cpp"
    break;

  case 30: /* sphere_stmt: SPHERE LBRACE vec num RBRACE  */
#line 120 "grammar.y"
                                          { actions.AddSphere(yyvsp[-2], yyvsp[-1].x); }
#line 1358 "grammar.cpp"
    break;

  case 31: /* plane_stmt: PLANE LBRACE vec num RBRACE  */
#line 122 "grammar.y"
                                          { actions.AddPlane(yyvsp[-2], yyvsp[-1].x); }
#line 1364 "grammar.cpp"
    break;

  case 32: /* quadric_stmt: QUADRIC LBRACE num num num num num num num num num num RBRACE  */
#line 124 "grammar.y"
                  { const double q[10] = {yyvsp[-10].x, yyvsp[-9].x, yyvsp[-8].x, yyvsp[-7].x, yyvsp[-6].x, yyvsp[-5].x, yyvsp[-4].x, yyvsp[-3].x, yyvsp[-2].x, yyvsp[-1].x};
                    actions.AddQuadric(q); }
#line 1371 "grammar.cpp"
    break;

  case 33: /* colour: num num num  */
#line 126 "grammar.y"
                                          { yyval = lumivex::Vector{yyvsp[-2].x, yyvsp[-1].x, yyvsp[0].x}; }
#line 1377 "grammar.cpp"
    break;

  case 34: /* vec: num num num  */
#line 127 "grammar.y"
                                          { yyval = lumivex::Vector{yyvsp[-2].x, yyvsp[-1].x, yyvsp[0].x}; }
#line 1383 "grammar.cpp"
    break;

  case 35: /* num: NUMBER  */
#line 128 "grammar.y"
                                          { yyval.x = yyvsp[0].x; }
#line 1389 "grammar.cpp"
    break;

  case 36: /* statements: statements SPHERE_RECORD  */
#line 135 "grammar.y"
                  { const double* v = scanner.RecordEnd();
                    actions.AddSphere(lumivex::Vector{v[0], v[1], v[2]}, v[3]); }
#line 1396 "grammar.cpp"
    break;

  case 37: /* statements: statements PLANE_RECORD  */
#line 138 "grammar.y"
                  { const double* v = scanner.RecordEnd();
                    actions.AddPlane(lumivex::Vector{v[0], v[1], v[2]}, v[3]); }
#line 1403 "grammar.cpp"
    break;

  case 38: /* statements: statements QUADRIC_RECORD  */
#line 141 "grammar.y"
                  { const double* v = scanner.RecordEnd();
                    const double q[10] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
                    actions.AddQuadric(q); }
#line 1411 "grammar.cpp"
    break;

  case 39: /* statements: statements LIGHT_RECORD  */
#line 145 "grammar.y"
                  { const double* v = scanner.RecordEnd();
                    actions.AddLight(lumivex::Vector{v[0], v[1], v[2]}, lumivex::Vector{v[3], v[4], v[5]}); }
#line 1418 "grammar.cpp"
    break;

  case 40: /* statements: statements SURFACE_RECORD  */
#line 148 "grammar.y"
                  { const double* v = scanner.RecordEnd();
                    actions.AddSurface(lumivex::Vector{v[0], v[1], v[2]}, lumivex::Vector{v[3], v[4], v[5]},
                                       lumivex::Vector{v[6], v[7], v[8]}, v[9]); }
#line 1426 "grammar.cpp"
    break;


#line 1430 "grammar.cpp"

      default: break;
    }
  /* User semantic actions sometimes alter yychar, and that requires
     that yytoken be updated with the new translation.  We take the
     approach of translating immediately before every use of yytoken.
     One alternative is translating here after every semantic action,
     but that translation would be missed if the semantic action invokes
     YYABORT, YYACCEPT, or YYERROR immediately after altering yychar or
     if it invokes YYBACKUP.  In the case of YYABORT or YYACCEPT, an
     incorrect destructor might then be invoked immediately.  In the
     case of YYERROR or YYBACKUP, subsequent parser actions might lead
     to an incorrect destructor call or verbose syntax error message
     before the lookahead is translated.  */
  YY_SYMBOL_PRINT ("-> $$ =", YY_CAST (yysymbol_kind_t, yyr1[yyn]), &yyval, &yyloc);

  YYPOPSTACK (yylen);
  yylen = 0;

  *++yyvsp = yyval;

  /* Now 'shift' the result of the reduction.  Determine what state
     that goes to, based on the state we popped back to and the rule
     number reduced by.  */
  {
    const int yylhs = yyr1[yyn] - YYNTOKENS;
    const int yyi = yypgoto[yylhs] + *yyssp;
    yystate = (0 <= yyi && yyi <= YYLAST && yycheck[yyi] == *yyssp
               ? yytable[yyi]
               : yydefgoto[yylhs]);
  }

  goto yynewstate;


/*--------------------------------------.
| yyerrlab -- here on detecting error.  |
`--------------------------------------*/
yyerrlab:
  /* Make sure we have latest lookahead translation.  See comments at
     user semantic actions for why this is necessary.  */
  yytoken = yychar == YYEMPTY ? YYSYMBOL_YYEMPTY : YYTRANSLATE (yychar);
  /* If not already recovering from an error, report this error.  */
  if (!yyerrstatus)
    {
      ++yynerrs;
      yyerror (scanner, actions, stacks, YY_("syntax error"));
    }

  if (yyerrstatus == 3)
    {
      /* If just tried and failed to reuse lookahead token after an
         error, discard it.  */

      if (yychar <= YYEOF)
        {
          /* Return failure if at end of input.  */
          if (yychar == YYEOF)
            YYABORT;
        }
      else
        {
          yydestruct ("Error: discarding",
                      yytoken, &yylval, scanner, actions, stacks);
          yychar = YYEMPTY;
        }
    }

  /* Else will try to reuse lookahead token after shifting the error
     token.  */
  goto yyerrlab1;


/*---------------------------------------------------.
| yyerrorlab -- error raised explicitly by YYERROR.  |
`---------------------------------------------------*/
yyerrorlab:
  /* Pacify compilers when the user code never invokes YYERROR and the
     label yyerrorlab therefore never appears in user code.  */
  if (0)
    YYERROR;
  ++yynerrs;

  /* Do not reclaim the symbols of the rule whose action triggered
     this YYERROR.  */
  YYPOPSTACK (yylen);
  yylen = 0;
  YY_STACK_PRINT (yyss, yyssp);
  yystate = *yyssp;
  goto yyerrlab1;


/*-------------------------------------------------------------.
| yyerrlab1 -- common code for both syntax error and YYERROR.  |
`-------------------------------------------------------------*/
yyerrlab1:
  yyerrstatus = 3;      /* Each real token shifted decrements this.  */

  /* Pop stack until we find a state that shifts the error token.  */
  for (;;)
    {
      yyn = yypact[yystate];
      if (!yypact_value_is_default (yyn))
        {
          yyn += YYSYMBOL_YYerror;
          if (0 <= yyn && yyn <= YYLAST && yycheck[yyn] == YYSYMBOL_YYerror)
            {
              yyn = yytable[yyn];
              if (0 < yyn)
                break;
            }
        }

      /* Pop the current state because it cannot handle the error token.  */
      if (yyssp == yyss)
        YYABORT;


      yydestruct ("Error: popping",
                  YY_ACCESSING_SYMBOL (yystate), yyvsp, scanner, actions, stacks);
      YYPOPSTACK (1);
      yystate = *yyssp;
      YY_STACK_PRINT (yyss, yyssp);
    }

  YY_IGNORE_MAYBE_UNINITIALIZED_BEGIN
  *++yyvsp = yylval;
  YY_IGNORE_MAYBE_UNINITIALIZED_END


  /* Shift the error token.  */
  YY_SYMBOL_PRINT ("Shifting", YY_ACCESSING_SYMBOL (yyn), yyvsp, yylsp);

  yystate = yyn;
  goto yynewstate;


/*-------------------------------------.
| yyacceptlab -- YYACCEPT comes here.  |
`-------------------------------------*/
yyacceptlab:
  yyresult = 0;
  goto yyreturnlab;


/*-----------------------------------.
| yyabortlab -- YYABORT comes here.  |
`-----------------------------------*/
yyabortlab:
  yyresult = 1;
  goto yyreturnlab;


/*-----------------------------------------------------------.
| yyexhaustedlab -- YYNOMEM (memory exhaustion) comes here.  |
`-----------------------------------------------------------*/
yyexhaustedlab:
  yyerror (scanner, actions, stacks, YY_("memory exhausted"));
  yyresult = 2;
  goto yyreturnlab;


/*----------------------------------------------------------.
| yyreturnlab -- parsing is finished, clean up and return.  |
`----------------------------------------------------------*/
yyreturnlab:
  if (yychar != YYEMPTY)
    {
      /* Make sure we have latest lookahead translation.  See comments at
         user semantic actions for why this is necessary.  */
      yytoken = YYTRANSLATE (yychar);
      yydestruct ("Cleanup: discarding lookahead",
                  yytoken, &yylval, scanner, actions, stacks);
    }
  /* Do not reclaim the symbols of the rule whose action triggered
     this YYABORT or YYACCEPT.  */
  YYPOPSTACK (yylen);
  YY_STACK_PRINT (yyss, yyssp);
  while (yyssp != yyss)
    {
      yydestruct ("Cleanup: popping",
                  YY_ACCESSING_SYMBOL (+*yyssp), yyvsp, scanner, actions, stacks);
      YYPOPSTACK (1);
    }
#ifndef yyoverflow
  if (yyss != yyssa)
    YYSTACK_FREE (yyss);
#endif

  return yyresult;
}

#line 152 "grammar.y"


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
