" Lumivex scene files.
autocmd BufRead,BufNewFile *.scn setfiletype lumivex
