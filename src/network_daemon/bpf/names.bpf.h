/* SPDX-License-Identifier: MIT OR GPL-2.0-only */
/* The start of payloads that name hosts, handed to the daemon: DNS queries
 * and the answers to them, and TLS server names. */
#ifndef KIVIMO_NAMES_BPF_H
#define KIVIMO_NAMES_BPF_H

#include "kernel_types.bpf.h"
#include "maps.bpf.h"
#include "packet.bpf.h"

/* Whether the owner of flow may capture once more this second. */
static __always_inline int capture_allowed(struct kivimo_flow *flow)
{
    __u32 charge = flow->charged;
    __u64 second = bpf_ktime_get_coarse_ns() / 1000000000ull;
    struct capture_budget *budget = bpf_map_lookup_elem(&capture_budgets, &charge);
    if (!budget) {
        struct capture_budget fresh = {second, 1, 0};
        bpf_map_update_elem(&capture_budgets, &charge, &fresh, BPF_ANY);
        return 1;
    }
    if (budget->second != second) {
        budget->second = second;
        budget->used = 1;
        return 1;
    }
    return __sync_fetch_and_add(&budget->used, 1) < KIVIMO_CAPTURES_PER_SECOND;
}

/* Hands the start of a payload to the daemon, which names hosts from DNS
 * answers and TLS server names; nothing here ever sends a packet. */
static __always_inline void capture(struct __sk_buff *skb, __u32 kind, __u32 offset, __u64 payload, __u64 cookie,
                                    struct kivimo_flow *flow)
{
    __u32 length = payload > KIVIMO_CAPTURE_BYTES ? KIVIMO_CAPTURE_BYTES : (__u32)payload;
    if (length == 0 || offset > 128 || !capture_allowed(flow))
        return;
    struct kivimo_capture_event *event = bpf_ringbuf_reserve(&captures, sizeof *event, 0);
    if (!event)
        return;
    event->kind = kind;
    event->cookie = cookie;
    event->tgid = flow->tgid;
    event->flags = flow->flags;
    event->executable = flow->executable;
    event->uid = flow->uid;
    event->protocol = flow->protocol;
    /* The compiler knows length is above zero; the checker must see it. */
    asm volatile("" : "+r"(length));
    if (length < 1 || length > KIVIMO_CAPTURE_BYTES || bpf_skb_load_bytes(skb, offset, event->data, length) != 0) {
        bpf_ringbuf_discard(event, BPF_RB_NO_WAKEUP);
        return;
    }
    event->length = length;
    bpf_ringbuf_submit(event, capture_wake_flags());
}

static __always_inline int same_server(const __u32 *address, struct kivimo_flow *flow)
{
    const __u32 *server = (const __u32 *)flow->dns_server;
    return address[0] == server[0] && address[1] == server[1] && address[2] == server[2] && address[3] == server[3];
}

/* Remembers a DNS query the socket sends: the server and the id here, the
 * question at the daemon. Over TCP the id follows the message's length. */
static __always_inline void note_query(struct __sk_buff *skb, struct kivimo_flow *flow, const struct packet *packet,
                                       __u64 cookie)
{
    __u32 offset = payload_offset(packet);
    __u32 at = flow->protocol == IPPROTO_TCP ? offset + 2 : offset;
    __u16 id = 0;
    if (at > 256 || bpf_skb_load_bytes(skb, at, &id, 2) != 0)
        return;
    __u32 server[4] = {};
    if (!read_remote(skb, packet, server))
        return;
    if (!same_server(server, flow)) {
        __u32 *kept = (__u32 *)flow->dns_server;
        kept[0] = server[0];
        kept[1] = server[1];
        kept[2] = server[2];
        kept[3] = server[3];
        flow->dns_ids[0] = flow->dns_ids[1] = flow->dns_ids[2] = flow->dns_ids[3] = id;
    }
    flow->dns_ids[flow->dns_queries++ & 3] = id;
    capture(skb, KIVIMO_EVENT_QUERY, offset, packet->payload, cookie, flow);
}

/* Whether a packet from port 53 answers one of the socket's own queries:
 * from the server it asked, with an id it sent. */
static __always_inline int answers_query(struct __sk_buff *skb, struct kivimo_flow *flow, const struct packet *packet)
{
    if (flow->dns_queries == 0)
        return 0;
    __u32 offset = payload_offset(packet);
    if (flow->protocol == IPPROTO_TCP)
        offset += 2;
    __u16 id = 0;
    if (offset > 256 || bpf_skb_load_bytes(skb, offset, &id, 2) != 0)
        return 0;
    if (id != flow->dns_ids[0] && id != flow->dns_ids[1] && id != flow->dns_ids[2] && id != flow->dns_ids[3])
        return 0;
    __u32 server[4] = {};
    return read_remote(skb, packet, server) && same_server(server, flow);
}


/* Whether the payload starts with a TLS handshake record, as a client's
 * hello does. */
static __always_inline int tls_handshake(struct __sk_buff *skb, const struct packet *packet)
{
    __u8 record = 0;
    __u8 *start = packet->ip + payload_offset(packet);
    if ((void *)(start + 1) <= packet->data_end)
        record = *start;
    else
        bpf_skb_load_bytes(skb, payload_offset(packet), &record, 1);
    return record == 0x16;
}

#endif
