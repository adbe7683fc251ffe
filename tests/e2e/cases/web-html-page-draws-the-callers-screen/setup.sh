mkdir web
