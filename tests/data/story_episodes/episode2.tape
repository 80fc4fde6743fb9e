# Episode 2 written as a story file: the twin of the shipped scene (data/scenes/episode2.json and its
# Episode2Manager), naming its clips, prompts and hints as that scene names its objects, so that the shipped
# scripts play over it with the controller's golden traces (tests/scripts/story_episode_run.py).
tape: The Butcher
date: DEC.02 1994
clock: 23:41:00
store: https://play.google.com/store/apps/details?id=com.tapesgame.episode2

clip Tape2Scene1 (ep2/scene1.mp4):
    Tape two. The butcher is coming, with
    his dog. It sniffs under every counter.
    Only the cold hides your smell. Under
    the counter, or in the freezer?

stage Tape2Scene1Options: Where do you hide?
    answer Counter: Under counter -> Tape2Scene1Failed1
    answer Freezer: In the freezer -> right
    hint helpAds1: Hide where it is cold: the freezer. The word is what a butcher sells: meat.

clip Tape2Scene1Failed1 (ep2/scene1_failed.mp4):
    You crawled under the counter. The dog
    found you first. A wet nose. Then teeth.
    The tape skips back. Hide again.

clip Tape2Scene2 (ep2/scene2.mp4):
    The freezer locks behind you. Scratched
    on the wall: I hang on hooks. The
    butcher sells me. The dog begs for me.
    What am I? Four letters.

stage Tape2Scene2Input: What am I?
    words: meat
    gate: 4 -> Tape2Scene2Faile2
    hint helpAds1:

clip Tape2Scene2Faile2 (ep2/scene2_failed.mp4):
    Wrong. The hooks begin to sway.
    Something hangs behind you, and it is
    still warm. What does a butcher sell?
    Type again.

clip Tape2End (ep2/end.mp4):
    Meat. The lock clicks open. Outside,
    snow is falling. Behind you, the butcher
    laughs softly. Fresh meat, he says.
