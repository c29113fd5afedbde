" Run by check-vim: Vim, headless, with editors/vim on its runtime path.
" Checks the syntax group at every position of expected-tokens.txt and that
" :make (the program from $PATH) jumps to the line of a scene error.
" Failures are written to $VIM_RESULT; Vim ends with an error status then.
let s:root = $LUMIVEX_ROOT
let s:groups = {'statement': 'lumivexStatement', 'field': 'lumivexField',
      \ 'number': 'lumivexNumber', 'brace': 'lumivexBrace',
      \ 'comment': 'lumivexComment', 'error': 'lumivexError'}
let s:failures = []

for s:row in readfile(s:root . '/tests/editors/expected-tokens.txt')
  if s:row =~ '^#' || s:row =~ '^\s*$'
    continue
  endif
  let [s:file, s:line, s:column, s:kind] = split(s:row)[0:3]
  let s:path = s:file =~ '^scenes/' ? s:root . '/' . s:file : s:root . '/tests/editors/' . s:file
  if expand('%:p') !=# s:path
    execute 'silent edit ' . fnameescape(s:path)
  endif
  if &filetype !=# 'lumivex'
    call add(s:failures, s:file . ': the file type is "' . &filetype . '", not lumivex')
  endif
  let s:group = synIDattr(synID(str2nr(s:line), str2nr(s:column), 1), 'name')
  if s:group !=# s:groups[s:kind]
    call add(s:failures, s:row . ': Vim gives "' . s:group . '"')
  endif
endfor

" The compiler file: the error line of a real run leads to the scene's line.
let s:scene = tempname() . '.scn'
call writefile(['viewpoint {', '  from 0 0 -5 at 0 0 0 up 0 1 0', '}', 'spere { 0 0 0 1 }'], s:scene)
execute 'silent edit ' . fnameescape(s:scene)
if get(b:, 'current_compiler', get(g:, 'current_compiler', '')) !=# 'lumivex' && &makeprg !~# '^lumivex'
  call add(s:failures, 'the scene file does not take the lumivex compiler (makeprg is "' . &makeprg . '")')
endif
execute 'cd ' . fnameescape(fnamemodify(s:scene, ':h'))
silent make
let s:errors = filter(getqflist(), 'v:val.valid')
if len(s:errors) != 1 || s:errors[0].lnum != 4 || bufname(s:errors[0].bufnr) !~# fnamemodify(s:scene, ':t') . '$'
      \ || s:errors[0].text !~# '^syntax error' || line('.') != 4
  call add(s:failures, ':make on a scene with an error gives ' . string(getqflist()) . ', the cursor on line ' . line('.'))
endif

call writefile(s:failures, $VIM_RESULT)
if empty(s:failures)
  qall!
endif
cquit!
