"""What the checks that build a work folder over the source's data and media share."""
import os
import shutil


def link_or_copy(source, target):
    """A clip linked (not copied) into a work folder; a manifest (.json) is copied, as it is written to. A file
    already at `target` is taken away first: it may be a link to a clip of the source's media folder, which copying
    over it would overwrite."""
    target.parent.mkdir(parents=True, exist_ok=True)
    if target.is_symlink() or target.exists():
        target.unlink()
    if source.suffix == ".json":
        shutil.copyfile(source, target)
        return
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)
