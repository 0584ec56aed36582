/*
 * Evaluates a damped spring in closed form, so the state at a given time comes straight from the
 * start state, without accumulated stepping error. The damping fraction selects the formula: a
 * decaying oscillation below 1, the critical case at exactly 1, and a sum of two exponentials
 * above it.
 */
#include "ui/kit/OrloSpring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

OrloSpring::State OrloSpring::at(State s, double t) const {
    // Written as a negation so that a NaN time also returns the start state.
    if (!(t > 0.0))
        return s;
    const double response = std::max(0.01, std::isfinite(this->response) ? this->response : 0.34);
    const double zeta = std::clamp(std::isfinite(dampingFraction) ? dampingFraction : 1.0, 0.0, 10.0);
    const double w0 = 2.0 * std::numbers::pi / response;
    const double x0 = s.displacement;
    const double v0 = s.velocity;
    State out;
    if (zeta < 1.0) {
        const double wd = w0 * std::sqrt(1.0 - zeta * zeta);
        const double decay = std::exp(-zeta * w0 * t);
        const double a = x0;
        // Chosen so that the velocity below equals v0 at t = 0.
        const double b = (v0 + zeta * w0 * x0) / wd;
        const double c = std::cos(wd * t);
        const double sn = std::sin(wd * t);
        out.displacement = decay * (a * c + b * sn);
        out.velocity = decay * ((b * wd - zeta * w0 * a) * c - (a * wd + zeta * w0 * b) * sn);
    } else if (zeta == 1.0) {
        const double decay = std::exp(-w0 * t);
        const double b = v0 + w0 * x0;
        out.displacement = (x0 + b * t) * decay;
        out.velocity = (b - w0 * (x0 + b * t)) * decay;
    } else {
        const double root = std::sqrt(zeta * zeta - 1.0);
        const double r1 = -w0 * (zeta - root);
        const double r2 = -w0 * (zeta + root);
        // Solves c1 + c2 = x0 and c1 * r1 + c2 * r2 = v0; the roots differ because zeta is above 1
        // here.
        const double c2 = (v0 - r1 * x0) / (r2 - r1);
        const double c1 = x0 - c2;
        out.displacement = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
        out.velocity = c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t);
    }
    return out;
}

bool OrloSpring::settled(State s) {
    return std::abs(s.displacement) < 0.01 && std::abs(s.velocity) < 0.1;
}
