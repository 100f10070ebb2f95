/* SPDX-License-Identifier: MIT OR GPL-2.0-only */
/* A record's end: when a TCP socket is done, and marking its counts final. */
#ifndef KIVIMO_FINISH_BPF_H
#define KIVIMO_FINISH_BPF_H

#include "kernel_types.bpf.h"
#include "maps.bpf.h"

/* Marks the counts final, once. The record itself hands them over: the
 * daemon reads and removes it. A delete or a message here would cost every
 * closing socket's program. */
static __always_inline void finish(struct kivimo_flow *flow, __u64 cookie)
{
    if (__sync_fetch_and_or(&flow->flags, KIVIMO_FLOW_FINISHED) & KIVIMO_FLOW_FINISHED)
        return;
    __u32 zero = 0;
    struct kivimo_finished_list *list = bpf_map_lookup_elem(&finished_keys, &zero);
    if (!list)
        return;
    list->keys[list->written & (KIVIMO_FINISHED_SLOTS - 1)] = cookie;
    /* The key before the count that shows it. */
    asm volatile("" ::: "memory");
    list->written++;
    if (++list->waiting < WAKE_FINISHED)
        return;
    list->waiting = 0;
    struct kivimo_finished_event *event = bpf_ringbuf_reserve(&events, sizeof *event, 0);
    if (!event)
        return;
    event->kind = KIVIMO_EVENT_FINISHED;
    event->pad = 0;
    bpf_ringbuf_submit(event, BPF_RB_FORCE_WAKEUP);
}

/* A TCP socket is done once its program let go of it and its FIN went out
 * (or a reset went either way): TCP sends the FIN after the last payload
 * the program wrote, and what arrives after the program closed the socket
 * is never read by it. So arriving FINs need no look at the records.
 * Watching the packets costs less than a callback at every state change. */
static __always_inline int tcp_done(__u32 flags)
{
    return (flags & (KIVIMO_FLOW_RELEASED | KIVIMO_FLOW_SUBFLOW)) && (flags & KIVIMO_FLOW_FIN_SENT);
}

#endif
