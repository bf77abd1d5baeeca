// Our restored key records, re-derived by code that is not ours: @noble/post-quantum's ML-KEM-768
// (FIPS 203 final, 0.7.1) and its ML-DSA-65 of April 2024 (0.1.0), which is the FIPS 204 initial
// public draft form our Dilithium3 follows (later versions follow the final standard, whose keys
// differ). Each implementation is first checked against the shared reference vectors, so that a
// version that drifted from the form cannot pass by agreeing with us wrongly.
//   cd tests/crosscheck && npm ci && npm test
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { hmac } from '@noble/hashes/hmac';
import { pbkdf2 } from '@noble/hashes/pbkdf2';
import { sha512 } from '@noble/hashes/sha512';
import { ml_kem768 } from 'pq-mlkem/ml-kem.js';
import { ml_dsa65 } from 'pq-dilithium-ipd/ml-dsa';

const here = path.dirname(fileURLToPath(import.meta.url));
const vectorsDir = process.env.VORL_TESTVECTORS_DIR || path.resolve(here, '../../../shared/testvectors');
const read = (file) => JSON.parse(fs.readFileSync(file, 'utf8'));
const hex = (b) => Buffer.from(b).toString('hex');
const bytes = (h) => Uint8Array.from(Buffer.from(h, 'hex'));
const ascii = (s) => new TextEncoder().encode(s);

test('the ML-KEM-768 used here is KeyGen_internal(d, z) of the reference vectors', () => {
  const { cases } = read(path.join(vectorsDir, 'ml-kem-768.json'));
  assert.ok(cases.length > 0);
  for (const c of cases) {
    const k = ml_kem768.keygen(Uint8Array.from([...bytes(c.d), ...bytes(c.z)]));
    assert.equal(hex(k.publicKey), c.ek);
    assert.equal(hex(k.secretKey), c.dk);
  }
});

test('the Dilithium3 used here is the initial public draft form of the reference vectors', () => {
  const { cases } = read(path.join(vectorsDir, 'dilithium3-ipd.json'));
  assert.ok(cases.length > 0);
  for (const c of cases) {
    const k = ml_dsa65.keygen(bytes(c.seed));
    assert.equal(hex(k.publicKey), c.pk);
    assert.equal(hex(k.secretKey), c.sk);
  }
});

test("every member of our fixed phrases' records", () => {
  const { cases } = read(path.resolve(here, '../app/seed_keys_vectors.json'));
  assert.ok(cases.length >= 2);
  for (const { phrase, record } of cases) {
    const seed = pbkdf2(sha512, ascii(phrase.normalize('NFKD')), ascii('mnemonic'), { c: 2048, dkLen: 64 });
    assert.equal(hex(seed), record.master_seed_hex);
    const dz = hmac(sha512, ascii('Vorlcoin ML-KEM-768 v1'), seed);
    const xi = hmac(sha512, ascii('Vorlcoin Dilithium3 v1'), seed).slice(0, 32);
    const kem = ml_kem768.keygen(dz);
    const dsa = ml_dsa65.keygen(xi);
    assert.equal(hex(kem.publicKey), record.vorl_address);
    assert.equal(hex(kem.secretKey), record.kyber_secret_hex);
    assert.equal(hex(dsa.publicKey), record.dilithium_public_hex);
    assert.equal(hex(dsa.secretKey), record.dilithium_secret_hex);
  }
});
