# A tape of one text stage, after the cellar: the menu lists it seventh, the last row, below the fold until the list
# is scrolled to its end; the route `tapes explore --route` writes for it scrolls the menu as a player does.
tape: The Vault
date: MAR.04 1995
clock: 04:40:00
store: https://play.google.com/store/apps/details?id=com.tapesgame.vault

clip dial: A vault with a dial of four letters. What is its word?

stage dial: The word?
    words: open
    gate: 4 -> shut
    field: 4 letters
    hint: Say what you want it to do.

clip shut: The dial clicks back to the start. Try again.
clip end: The vault opens on a room of tapes. The last one has your name on it. The tape ends.
