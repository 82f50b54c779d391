"""The units a test draws a model in, so that one fixture runs in N·m and in kN·mm."""


class Units:
    """A drawing's units: one length unit is `metre` m, one force unit `newton` N."""

    def __init__(self, metre, newton):
        self.m, self.n = metre, newton

    def length(self, x):
        return x / self.m

    def force(self, f):
        return f / self.n

    def line(self, q):
        return q * self.m / self.n
