" Lumivex scene files: comments start with #, and :make renders the scene.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

setlocal comments=:# commentstring=#\ %s
compiler lumivex
let b:undo_ftplugin = 'setlocal comments< commentstring< makeprg< errorformat<'
