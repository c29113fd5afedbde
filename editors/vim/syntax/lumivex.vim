" Vim syntax file for Lumivex scene files (*.scn).
"
" A word is a keyword only when it is the whole word (sphere1 and Sphere are
" names the scanner does not know), a number has no leading + and no bare
" dot (.5 and 5. are not numbers), and every other word or character is
" shown as an error, as the parser would reject it.
if exists('b:current_syntax')
  finish
endif

syntax case match
syntax iskeyword 48-57,a-z,A-Z,_

" Any other word or character: what the parser does not take. Defined first,
" so that the items below win where they match at the same place.
syntax match lumivexError /\S/
syntax match lumivexError /\w\+/

syntax keyword lumivexStatement viewpoint v light l surface f sphere s plane p quadric q
syntax keyword lumivexField from at up angle aspect resolution background b

syntax match lumivexNumber /\%(-\|\w\@<!\)\d\+\%(\.\d\+\)\=\%([eE][-+]\=\d\+\)\=\w\@!/
syntax match lumivexBrace /[{}]/
syntax match lumivexComment /#.*$/ contains=@Spell

highlight default link lumivexStatement Statement
highlight default link lumivexField Type
highlight default link lumivexNumber Number
highlight default link lumivexBrace Delimiter
highlight default link lumivexComment Comment
highlight default link lumivexError Error

let b:current_syntax = 'lumivex'
