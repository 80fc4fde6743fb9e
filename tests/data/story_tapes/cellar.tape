# A tape of one text stage, after the attic: the menu lists it sixth, past what its list shows at once.
tape: The Cellar
date: MAR.03 1995
clock: 01:11:00
store: https://play.google.com/store/apps/details?id=com.tapesgame.cellar

clip door: A cellar door with a lock of three letters. What opens it?

stage door: The word?
    words: key
    gate: 3 -> locked
    field: 3 letters
    hint: What opens a lock?

clip locked: The lock does not move. Try again.
clip end: The key turns. The cellar is full of tapes, all of them yours. The tape ends.
