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

    def area(self, a):
        return a / self.m**2

    def inertia(self, i):
        return i / self.m**4

    def pressure(self, p):
        """A stress, a modulus or a bed modulus (N/m per m)."""
        return p * self.m**2 / self.n

    def spring(self, k):
        """A translational spring stiffness (N/m)."""
        return k * self.m / self.n


N_M = Units(1.0, 1.0)
KN_M = Units(1.0, 1e3)
N_MM = Units(1e-3, 1.0)
MN_M = Units(1.0, 1e6)
