# No temporary listing is left behind.
test -z "$(find . -name '.*veskarin-*')"
