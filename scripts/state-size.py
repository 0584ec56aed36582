#!/usr/bin/env python3
# Measures the PC's state answer for 10,000 messages of everyday length (the user's short questions, the
# assistant's replies of paragraphs, lists and code, some Vietnamese text), plain and sealed, to check
# the JSON answer limit (OrloDownloadLimits::kJsonAnswerBytes) against what the PC can really send.
import json, random, base64, os
random.seed(7)
words = ("the build failed at link step because library target missing add it and run again check logs "
         "restart service configuration file path value error warning output command line script python "
         "function return value test case memory network socket answer question project folder").split()
vi = "Được rồi, đây là câu trả lời ngắn gọn cho câu hỏi của bạn về cấu hình mạng".split()
def sentence(n, pool):
    return " ".join(random.choice(pool) for _ in range(n)).capitalize() + "."
def reply():
    # assistant replies: paragraphs, lists, code; 200..4000 characters, mean about 1,200
    target = int(min(4000, max(200, random.expovariate(1/1200))))
    parts = []
    while sum(len(p) for p in parts) < target:
        k = random.random()
        pool = vi if random.random() < 0.15 else words
        if k < 0.6: parts.append(" ".join(sentence(random.randint(8, 20), pool) for _ in range(random.randint(2, 5))))
        elif k < 0.85: parts.append("\n".join("- **" + random.choice(words) + "** " + sentence(8, pool) for _ in range(random.randint(2, 6))))
        else: parts.append("```\n" + "\n".join("make -j4 && ./run --" + random.choice(words) for _ in range(random.randint(2, 6))) + "\n```")
    return "\n\n".join(parts)
msgs = []
ts = 1765000000.0
for i in range(10000):
    ts += random.uniform(5, 300)
    if i % 2 == 0:
        m = {"id": i + 1, "ts": round(ts, 3), "role": "user", "source": random.choice(["text", "voice"]),
             "text": sentence(random.randint(4, 40), vi if random.random() < 0.15 else words)}
    else:
        m = {"id": i + 1, "ts": round(ts, 3), "role": "assistant", "source": "text", "text": reply()}
        if random.random() < 0.3:
            m["tts_id"] = 100000 + i
            m["segments"] = [{"tts_id": 100000 + i + k, "start": k * 80, "end": k * 80 + 79} for k in range(3)]
        if random.random() < 0.05:
            m["image_ids"] = ["img_%08x" % random.getrandbits(32)]
    msgs.append(m)
state = {"ok": True, "state": "idle", "status_text": "Ready", "busy": False, "active_cid": "default", "seq": 10000,
         "messages": msgs, "settings": {"auto_speak": False, "lang": "en"}}
plain = json.dumps(state, ensure_ascii=False, separators=(",", ":")).encode()
# Envelope: base64 of the AES-GCM ciphertext (same length as the plain text) plus its 16-byte tag.
ct = base64.b64encode(os.urandom(len(plain) + 16)).decode()
env = json.dumps({"e2ee": "aes-256-gcm-v1", "iv": base64.b64encode(os.urandom(12)).decode(), "ct": ct}).encode()
texts = [len(m["text"]) for m in msgs]
print("messages", len(msgs), "mean text chars", sum(texts) / len(texts), "max", max(texts))
print("plain bytes", len(plain), "MiB %.2f" % (len(plain) / 2**20))
print("sealed bytes", len(env), "MiB %.2f" % (len(env) / 2**20))
