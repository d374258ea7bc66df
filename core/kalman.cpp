/*
 * Tracks marker corners through time by alternating a prediction from the previous state with a
 * correction from measured positions. One filter is built from the first corners, then each step
 * refreshes the time-dependent matrix entries, predicts, corrects and hands the smoothed positions
 * back. Prediction leaves its result in separate predicted blocks, which the correction reads, so
 * the two must run in that order. Both share one scratch block whose contents change meaning from
 * line to line.
 */
#include "core/kalman.h"

#include "core/matrix.h"

// Allocates only the blocks the filter computes into. The model matrices, state and covariance
// stay null until kalman_create attaches them, so the result cannot be stepped yet.
KalmanFilter* kalman_alloc(int state_size, int meas_size) {
  const int n = state_size, m = meas_size;
  KalmanFilter* f = new KalmanFilter{};
  f->state_size = n;
  f->meas_size = m;
  f->state_pred = vec_alloc(n);
  f->cov_pred = mat_alloc(n, n);
  f->gain = mat_alloc(n, m);
  f->work = mat_alloc(n, n);
  f->innovation = mat_alloc(n, n);
  f->innov_cov_inv = mat_alloc(m, m);
  return f;
}

KalmanFilter* kalman_create(int corners, const double* rows, const double* cols, float noise) {
  const int k = corners, n = 4 * k, m = 2 * k;
  float* transition = mat_alloc(n, n);
  float* process_noise = mat_alloc(n, n);
  float* cov = mat_alloc(n, n);
  float* observation = mat_alloc(m, n);
  float* meas_noise = mat_alloc(m, m);
  float* state = vec_alloc(n);

  // Each position gains its velocity times dt; kalman_step sets dt before each prediction.
  mat_identity(transition, n, n);
  // With k = 4, n is 16 and row 0 gets its entry in column 8, the velocity of the first row
  // coordinate.
  for (int i = 0; i < 2 * k; i++) transition[i * n + i + 2 * k] = 1.0f;
  // Positions are measured, velocities are not.
  mat_fill_diagonal(observation, m, n, 1.0f);
  mat_fill_diagonal(process_noise, n, n, 0.0f);
  for (int i = 2 * k; i < n; i++) process_noise[i * n + i] = 1.0f;
  mat_fill_diagonal(meas_noise, m, m, noise);
  // A start variance 100000 times the measurement noise gives a first gain near 1, so early
  // measurements outweigh the initial guess.
  mat_fill_diagonal(cov, n, n, float(double(noise) * 100000.0));

  for (int j = 0; j < k; j++) {
    state[j] = float(rows[j]);
    state[k + j] = float(cols[j]);
  }
  for (int i = 2 * k; i < n; i++) state[i] = 0.0f;

  KalmanFilter* f = kalman_alloc(n, m);
  f->transition = transition;
  f->process_noise = process_noise;
  f->meas_noise = meas_noise;
  f->observation = observation;
  f->state = state;
  f->cov = cov;
  return f;
}

void kalman_predict(KalmanFilter* f) {
  const int n = f->state_size;
  mat_mul_vec(f->transition, f->state, f->state_pred, n, n);
  // work = P F^T, then F times that gives the predicted covariance.
  mat_mul_transposed(f->cov, n, n, f->transition, n, n, f->work);
  mat_mul(f->transition, n, n, f->work, n, n, f->cov_pred);
  mat_add(f->cov_pred, f->process_noise, f->cov_pred, n, n);
}

void kalman_correct(KalmanFilter* f, const float* z) {
  const int n = f->state_size, m = f->meas_size;
  float* const h = f->observation;

  // S = H P_pred H^T + R, built in the gain block.
  mat_mul_transposed(f->cov_pred, n, n, h, m, n, f->work);
  mat_mul(h, m, n, f->work, n, m, f->gain);
  mat_add(f->gain, f->meas_noise, f->gain, m, m);
  // S stays diagonal with every element at least the noise, so the status needs no look.
  mat_invert(f->gain, m, f->innov_cov_inv);
  // K = P_pred H^T S^-1.
  mat_mul(f->work, n, m, f->innov_cov_inv, m, m, f->gain);

  mat_mul_vec(h, f->state_pred, f->work, m, n);
  vec_sub(z, f->work, f->innovation, m);

  mat_mul_vec(f->gain, f->innovation, f->work, n, m);
  vec_add(f->state_pred, f->work, f->state, n);

  mat_mul_vec(f->innov_cov_inv, f->innovation, f->work, m, m);
  vec_dot(f->innovation, f->work, m, &f->nis);

  // P = (I - K H) P_pred.
  mat_mul(f->gain, n, m, h, m, n, f->cov);
  // cov holds K H here; the covariance still needed is in cov_pred.
  mat_identity(f->work, n, n);
  mat_sub(f->work, f->cov, f->work, n, n);
  mat_mul(f->work, n, n, f->cov_pred, n, n, f->cov);
}

// corners must equal the count given to kalman_create, since the offsets assume n = 4k.
int kalman_step(int corners, double* rows, double* cols, float q, double dt, KalmanFilter* f) {
  const int k = corners, n = f->state_size;
  float* z = vec_alloc(2 * k);
  for (int j = 0; j < k; j++) {
    z[j] = float(rows[j]);
    z[k + j] = float(cols[j]);
  }
  // Velocity variance grows with elapsed time: q = 2 and dt = 0.5 give 1.
  const float velocity_noise = float(double(q) * dt);
  for (int i = 2 * k; i < 4 * k; i++) f->process_noise[i * n + i] = velocity_noise;
  for (int i = 0; i < 2 * k; i++) f->transition[i * n + i + 2 * k] = float(dt);

  kalman_predict(f);
  kalman_correct(f, z);
  vec_free(z);

  // The filtered positions go back whatever the test below decides.
  for (int j = 0; j < k; j++) {
    rows[j] = double(f->state[j]);
    cols[j] = double(f->state[k + j]);
  }
  // A rejected measurement has still updated state and covariance. A NaN nis also yields 0.
  return f->nis < 50.0f ? 1 : 0;
}

// Releases the blocks attached by kalman_create too, as the filter owns them.
void kalman_free(KalmanFilter* f) {
  if (!f) return;
  float* blocks[] = {f->state,      f->state_pred, f->transition, f->observation, f->meas_noise,
                     f->process_noise, f->gain,   f->cov_pred,   f->cov,         f->work,
                     f->innovation, f->innov_cov_inv};
  for (float* b : blocks) mat_free(b);
  delete f;
}
