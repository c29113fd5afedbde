" Lumivex as the compiler of a scene file: :make renders the current scene
" (without the progress screens) and jumps to the line of a scene error.
"
" The error lines read "scene.scn: 3: syntax error at or before 'spere'.";
" the scanner's stops ("LexLib: ..."), viewpoint, rendering and run-time
" errors name no line and are shown as they are. The program names the
" scene by its name cut to 8 characters before the dot, so a longer name
" does not lead back to its buffer.
if exists('current_compiler')
  finish
endif
let current_compiler = 'lumivex'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

CompilerSet makeprg=lumivex\ %:S\ -s
CompilerSet errorformat=%f:\ %l:\ %m,
      \%+GLexLib:\ %.%#,
      \%+GError\ in\ %.%#,
      \%+GRuntime\ error\ %.%#,
      \%-G%.%#
