"""What the screen and media checks share: every failure is gathered as it is found, and all are reported at the
end with the check's name, so that one run shows everything that is wrong."""


class Checks:
    def __init__(self, tool):
        self.tool = tool
        self.failures = []

    def check(self, condition, what):
        """Notes `what` as a failure unless `condition` holds; returns the condition."""
        if not condition:
            self.failures.append(what)
        return condition

    def report(self, passed):
        """Prints the failures (or `passed` when there are none) and returns the exit status."""
        for failure in self.failures:
            print(f"{self.tool}: {failure}")
        if not self.failures:
            print(f"{self.tool}: {passed}")
        return 1 if self.failures else 0
