import { ALL_FORMATS, BufferSource, EncodedPacketSink, Input } from 'mediabunny';

/** What the self-test checks of an encoded video: its first video track, read back from the file. */
export interface VideoFacts {
  /** Codec of the first video track ("avc" for H.264), null when the file has no video track. */
  codec: string | null;
  width: number;
  height: number;
  packets: number;
  /** Seconds, from the packets' timestamps and durations. */
  duration: number;
}

export async function readVideoFacts(bytes: Uint8Array): Promise<VideoFacts> {
  const input = new Input({ source: new BufferSource(bytes), formats: ALL_FORMATS });
  try {
    const [track] = await input.getVideoTracks();
    if (!track) return { codec: null, width: 0, height: 0, packets: 0, duration: 0 };
    let packets = 0;
    for await (const _packet of new EncodedPacketSink(track).packets(undefined, undefined, { metadataOnly: true })) {
      packets += 1;
    }
    return {
      codec: track.codec,
      width: track.displayWidth,
      height: track.displayHeight,
      packets,
      duration: await track.computeDuration(),
    };
  } finally {
    input.dispose();
  }
}
