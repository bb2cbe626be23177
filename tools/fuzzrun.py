#!/usr/bin/env python3
"""Shared runner of the fuzz drivers (for developers; CI does not run it).

Runs one nuq case in a directory of its own under a time limit (a case
still running after it counts as a hang), a file-size limit and a memory
limit, and sorts the outcome: "ok" (exit status 0 or 1, no sanitizer
report), "sanitizer" (an AddressSanitizer or UndefinedBehaviorSanitizer
report), "crash" (any other status, a signal), "fsize" (killed by
SIGXFSZ at the file-size limit), "hang", or "memory" (the memory limit was
reached: the program was stopped by the limit itself).

Under the sanitizer build the memory limit is the sanitizer's own (its
shadow memory rules out an address-space limit): hard_rss_limit_mb, and
allocations beyond max_allocation_size_mb fail as malloc would when
memory runs out, so the program's own "Insufficient memory." paths run.
The optimised build gets RLIMIT_AS instead.
"""
import functools
import os
import resource
import shutil
import signal
import subprocess
import tempfile

TIME_LIMIT = 10          # seconds of wall time; a case still running is a hang
FSIZE_LIMIT = 64 << 20   # bytes a case may write to one file
MEM_LIMIT_MB = 1024      # resident memory (sanitizer) or address space (optimised)

ASAN = ('detect_leaks=0:halt_on_error=1:abort_on_error=0:allocator_may_return_null=1:'
        'hard_rss_limit_mb=%d:max_allocation_size_mb=%d:detect_stack_use_after_return=0'
        % (MEM_LIMIT_MB, MEM_LIMIT_MB // 2))
UBSAN = 'halt_on_error=1:print_stacktrace=1'


NOBODY = 65534


# The steps of mutate: each op(r, b, i) changes the bytearray b at i (or
# returns a new one).
def flip(r, b, i):
    b[i] ^= 1 << r.randrange(8)
    return b


def cut(r, b, i):
    del b[i:]
    return b


def put_one_of(values):
    """A step that puts one of values (a sequence, or a function of r) at i."""
    def op(r, b, i):
        b[i] = values(r) if callable(values) else r.choice(values)
        return b
    return op


def insert_random(most):
    """A step that inserts 1 .. most random bytes at i."""
    def op(r, b, i):
        b[i:i] = bytes(r.randrange(256) for _ in range(r.randint(1, most)))
        return b
    return op


def mutate(r, data, steps, ops):
    """data changed in 1 .. steps steps, each at a random place: ops are
    (share, op) pairs whose shares add up to 1, the step taken by a random
    number's place among them."""
    b = bytearray(data)
    for _ in range(r.randint(1, steps)):
        if not b:
            break
        k = r.random()
        i = r.randrange(len(b))
        for share, op in ops:
            if k < share:
                b = op(r, b, i)
                break
            k -= share
    return bytes(b)


def _limits(sanitized):
    def f():
        os.setsid()
        if os.geteuid() == 0:
            # Never as root: a case must not be able to replace a device
            # node or write outside its directory.
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)
        resource.setrlimit(resource.RLIMIT_FSIZE, (FSIZE_LIMIT, FSIZE_LIMIT))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        resource.setrlimit(resource.RLIMIT_CPU, (TIME_LIMIT + 5, TIME_LIMIT + 5))
        if not sanitized:
            m = MEM_LIMIT_MB << 20
            resource.setrlimit(resource.RLIMIT_AS, (m, m))
    return f


@functools.lru_cache(maxsize=None)
def is_sanitized(nuq):
    try:
        with open(nuq, 'rb') as f:
            return b'__asan_init' in f.read()
    except OSError:
        return False


def classify(rc, err):
    if ('hard rss limit exhausted' in err or 'allocator is out of memory' in err or
            'requested allocation size' in err):
        return 'memory'
    if 'runtime error:' in err or 'ERROR: AddressSanitizer' in err or 'SUMMARY: ' in err:
        return 'sanitizer'
    if rc in (0, 1):
        return 'ok'
    if rc == -signal.SIGXFSZ:
        # Killed by the file-size limit: the program should ignore the
        # signal and fail its write instead.
        return 'fsize'
    return 'crash'


def run_case(nuq, files, args, stdin=b'', keep_root=None, sanitized=None):
    """files: {name: bytes} written into a fresh directory; args: the
    command-line words.  Returns (outcome, returncode, stderr tail, dir
    kept or None)."""
    if sanitized is None:
        sanitized = is_sanitized(nuq)
    work = tempfile.mkdtemp(prefix='nuq_fuzz_')
    for name, data in files.items():
        with open(os.path.join(work, name), 'wb') as f:
            f.write(data)
    if os.geteuid() == 0:
        os.chown(work, NOBODY, NOBODY)
        for name in files:
            os.chown(os.path.join(work, name), NOBODY, NOBODY)
    env = dict(os.environ, ASAN_OPTIONS=ASAN, UBSAN_OPTIONS=UBSAN)
    p = subprocess.Popen([nuq] + args, cwd=work, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, env=env, preexec_fn=_limits(sanitized))
    try:
        _, err = p.communicate(stdin, timeout=TIME_LIMIT)
        outcome = classify(p.returncode, err.decode('latin-1'))
        rc = p.returncode
    except subprocess.TimeoutExpired:
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except OSError:
            pass
        _, err = p.communicate()
        outcome, rc = 'hang', None
    kept = None
    if outcome != 'ok' and outcome != 'memory' and keep_root:
        os.makedirs(keep_root, exist_ok=True)
        kept = tempfile.mkdtemp(prefix='case_', dir=keep_root)
        for name in files:
            src = os.path.join(work, name)
            if os.path.isfile(src):
                shutil.copy(src, kept)
        with open(os.path.join(kept, 'stderr.txt'), 'wb') as f:
            f.write(err[-20000:])
        with open(os.path.join(kept, 'args.txt'), 'w') as f:
            f.write('\n'.join(args) + '\n')
    shutil.rmtree(work, ignore_errors=True)
    return outcome, rc, err.decode('latin-1')[-3000:], kept


def _one(job):
    make, nuq, seed, keep = job
    import random
    r = random.Random(seed)
    kind, files, args = make(r)
    outcome, rc, err, kept = run_case(nuq, files, args, keep_root=keep)
    first = ''
    if outcome not in ('ok', 'memory'):
        import re
        m = re.search(r'(runtime error:.*|ERROR: AddressSanitizer.*|SUMMARY: .*)', err)
        first = m.group(1)[:200] if m else 'status %s' % rc
    return kind, outcome, first, kept


def drive(make, nuq, cases, jobs, seconds, seed, keep):
    """Runs cases made by make(random) -> (kind, files, args) on at most 4
    processes; prints every fault and the counts per kind and outcome.
    Returns the number of faults (crashes, sanitizer reports, hangs,
    file-size kills)."""
    import collections
    import multiprocessing
    import time
    nuq = os.path.abspath(nuq)
    end = time.time() + seconds
    counts = collections.Counter()
    work = [(make, nuq, seed * 1000003 + i, keep) for i in range(cases)]
    done = 0
    with multiprocessing.Pool(max(1, min(jobs, 4))) as pool:
        for kind, outcome, first, kept in pool.imap_unordered(_one, work, chunksize=4):
            counts[(kind, outcome)] += 1
            done += 1
            if outcome not in ('ok', 'memory'):
                print('%s case: %s (%s), kept in %s' % (kind, outcome, first, kept), flush=True)
            if time.time() > end:
                print('time budget used after %d cases' % done)
                pool.terminate()
                break
    for (kind, outcome), n in sorted(counts.items()):
        print('%-12s %-10s %d' % (kind, outcome, n))
    bad = sum(n for (k, o), n in counts.items() if o not in ('ok', 'memory'))
    print('%d case(s) with faults' % bad)
    return bad


def options(doc_cases):
    import argparse
    ap = argparse.ArgumentParser()
    ap.add_argument('--nuq', default='build-sanitize/nuq')
    ap.add_argument('--cases', type=int, default=doc_cases)
    ap.add_argument('--jobs', type=int, default=4)
    ap.add_argument('--seconds', type=float, default=300)
    ap.add_argument('--seed', type=int, default=2)
    ap.add_argument('--keep', default='/tmp/nuq_fuzz_keep')
    return ap.parse_args()
