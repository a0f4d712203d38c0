"""The standard normal quantile to 50 digits, by Newton steps on mpmath's Phi: what the
deterministic-math reference scripts share (they work at mp.mp.dps = 50)."""
import mpmath as mp


def quantile(p):
    """The x with Phi(x) = p, to about 45 digits."""
    if p > 0.5:
        return -quantile(1 - p)
    x = -mp.sqrt(-2 * mp.log(p)) if p < 0.5 else mp.mpf(0)
    for _ in range(200):
        step = (mp.ncdf(x) - p) / mp.npdf(x)
        x -= step
        if abs(step) < mp.mpf(10) ** -45 * max(1, abs(x)):
            break
    return x
