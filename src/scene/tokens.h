// Lumivex: token codes of the scene language.
// Single characters are their own codes (1 to 255); reserved words start
// above the byte range. 256 is never returned.
#pragma once

namespace lumivex {

enum Token : int {
  END_OF_INPUT = 0,
  FIRST_RESERVED = 257,
  VIEWPOINT = FIRST_RESERVED,
  FROM,
  AT,
  UP,
  ANGLE,
  ASPECT,
  RESOLUTION,
  LIGHT,
  BACKGROUND,
  SURFACE,
  SPHERE,
  PLANE,
  QUADRIC,
  NUMBER,
  IDENT,
  LBRACE,
  RBRACE,
  // A whole statement of one keyword, braces and numbers alone, scanned
  // ahead: what its tokens give, taken by the parser at once.
  SPHERE_RECORD,
  PLANE_RECORD,
  QUADRIC_RECORD,
  LIGHT_RECORD,
  SURFACE_RECORD,
  LAST_TOKEN = SURFACE_RECORD,
};

}  // namespace lumivex
